// The npm packages a bundle holds code of, from the files esbuild bundled: each
// file is credited to the package whose folder holds it most closely, so a package
// installed in another's node_modules (node_modules/a/node_modules/b/) is b.
export function packagesOf(inputs) {
  const folders = new Set();
  for (const input of inputs) {
    const match = input.match(/^(?:node_modules\/(?:@[^/]+\/)?[^/]+\/)+/);
    if (match) folders.add(match[0].slice(0, -1));
  }
  return [...folders].sort().map((folder) => ({ folder, name: folder.slice(folder.lastIndexOf('node_modules/') + 13) }));
}
