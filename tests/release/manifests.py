#!/usr/bin/python3
"""Usage: manifests.py MANIFESTS ZIP

Checks the winget and Scoop manifests that packaging/manifests.py wrote into
MANIFESTS for the Windows zip ZIP, offline, as winget-pkgs' and a Scoop bucket's
checks would: each file against its schema (the copies in schemas/, draft-07,
with Debian's python3-jsonschema), and the rules those repositories hold beyond
the schemas:
  - winget's three files, named for the identifier, in
    manifests/<first letter>/<Publisher>/<Name>/<version>/ (Scoop's in bucket/),
    each opening with its
    schema's line; one identifier, version and manifest version in all three,
    DefaultLocale the locale file's PackageLocale;
  - YAML read as winget reads it, every scalar as text (so a version such as
    1.10, or a date, stays text), and read the same by a reader that types
    scalars, so every tool takes the files alike;
  - no field the schema does not name (winget's schemas let any through);
  - https addresses only, the zip's address ending in its name, its hash the
    zip's, the nested program in the zip, the oldest Windows the one its
    manifest names;
  - Scoop's file: UTF-8 with no byte-order mark, spaces only, a final newline;
    its hash, folder and program the zip's, and checkver and autoupdate that
    find this release's zip and hash again in the folder's SHA256SUMS.
Prints each rule broken and exits 1, or exits 0.
"""
import hashlib
import json
import pathlib
import re
import subprocess
import sys
import tempfile
import zipfile

import jsonschema
import yaml

here = pathlib.Path(__file__).resolve().parent
WINGET_SCHEMA_VERSION = "1.12.0"
SCHEMA_LINE = "# yaml-language-server: $schema=https://aka.ms/winget-manifest.{}.{}.schema.json"
# Each supportedOS identifier's Windows version, as the packaging reads it.
WINDOWS_VERSIONS = {
    row[0]: row[2]
    for row in map(str.split, (here / "../../packaging/windows-versions").read_text().splitlines())
    if row and not row[0].startswith("#")
}
problems = []


def problem(message):
    problems.append(message)


def schema(path):
    return json.loads((here / "schemas" / path).read_text())


def validate(data, document, label):
    validator = jsonschema.Draft7Validator(document, format_checker=jsonschema.Draft7Validator.FORMAT_CHECKER)
    for error in sorted(validator.iter_errors(data), key=lambda e: list(e.path)):
        problem(f"{label}: {'/'.join(map(str, error.path)) or '(top)'}: {error.message}")
    unnamed_fields(data, document, document, label)


def resolve(node, document):
    while isinstance(node, dict) and "$ref" in node:
        target = document
        for part in node["$ref"].lstrip("#/").split("/"):
            target = target[part]
        node = target
    return node


def unnamed_fields(data, node, document, label, path=""):
    """Fields the schema names nowhere, where it lets them through unchecked."""
    node = resolve(node, document)
    if isinstance(data, dict) and "properties" in node:
        for key, value in data.items():
            if key not in node["properties"]:
                problem(f"{label}: {path}{key}: a field the schema does not name")
            else:
                unnamed_fields(value, node["properties"][key], document, label, f"{path}{key}/")
    elif isinstance(data, list) and isinstance(node.get("items"), dict):
        for i, item in enumerate(data):
            unnamed_fields(item, node["items"], document, label, f"{path}{i}/")


def strings(data):
    if isinstance(data, dict):
        for value in data.values():
            yield from strings(value)
    elif isinstance(data, list):
        for value in data:
            yield from strings(value)
    elif isinstance(data, str):
        yield data


def https_only(data, label):
    for text in strings(data):
        for address in re.findall(r"[A-Za-z][A-Za-z0-9+.-]*://[^\s\"']*", text):
            if not address.startswith("https://"):
                problem(f"{label}: {address}: not an https address")


def read_yaml(path, label):
    text = path.read_text(encoding="utf-8")
    # winget's reader gives every scalar as text, and the schema's types decide.
    as_winget = yaml.load(text, Loader=yaml.BaseLoader)
    typed = yaml.safe_load(text)
    if typed != as_winget:
        differs = [key for key in as_winget if typed.get(key) != as_winget[key]]
        problem(f"{label}: read otherwise by a reader that types scalars (quote them): {', '.join(differs)}")
    return text, as_winget


def check_winget(root, zip_path, zip_sha256, zip_names, exe_minimum):
    folders = sorted(p.parent for p in (root / "manifests").glob("*/*/*/*/*.yaml"))
    folders = sorted(set(folders))
    if len(folders) != 1:
        problem(f"not one winget manifest folder under {root / 'manifests'}: {folders}")
        return None
    folder = folders[0]
    letter, publisher, name, version = folder.relative_to(root / "manifests").parts
    identifier = f"{publisher}.{name}"
    if letter != publisher[0].lower():
        problem(f"winget: {folder}: the folder of {publisher} is {publisher[0].lower()}/, not {letter}/")
    files = sorted(p.name for p in folder.iterdir())
    kinds = {f"{identifier}.yaml": "version", f"{identifier}.installer.yaml": "installer"}
    locales = [f for f in files if f.startswith(f"{identifier}.locale.") and f.endswith(".yaml")]
    if len(locales) != 1 or len(files) != 3 or not set(kinds) <= set(files):
        problem(f"winget: {folder} holds {files}, not {identifier}.yaml, .installer.yaml and one .locale.LOCALE.yaml")
        return None
    kinds[locales[0]] = "defaultLocale"
    manifests = {}
    for file_name, kind in kinds.items():
        label = f"winget {file_name}"
        text, data = read_yaml(folder / file_name, label)
        manifests[kind] = data
        if text.splitlines()[0] != SCHEMA_LINE.format(kind, WINGET_SCHEMA_VERSION):
            problem(f"{label}: does not open with {SCHEMA_LINE.format(kind, WINGET_SCHEMA_VERSION)}")
        validate(data, schema(f"winget-{WINGET_SCHEMA_VERSION}/manifest.{kind}.{WINGET_SCHEMA_VERSION}.json"), label)
        https_only(data, label)
        for key, expected in [
            ("PackageIdentifier", identifier),
            ("PackageVersion", version),
            ("ManifestVersion", WINGET_SCHEMA_VERSION),
            ("ManifestType", kind),
        ]:
            if data.get(key) != expected:
                problem(f"{label}: {key} is {data.get(key)!r}, not {expected!r} (its folder's, and the other files')")
    locale = manifests["defaultLocale"].get("PackageLocale")
    if manifests["version"].get("DefaultLocale") != locale or locales[0] != f"{identifier}.locale.{locale}.yaml":
        problem(f"winget: DefaultLocale {manifests['version'].get('DefaultLocale')!r}, PackageLocale {locale!r} and {locales[0]} do not agree")

    installer = manifests["installer"]
    entries = installer.get("Installers") or [{}]
    for entry in entries:
        url = entry.get("InstallerUrl", "")
        if not url.endswith("/" + zip_path.name):
            problem(f"winget: InstallerUrl {url} is not the address of {zip_path.name}")
        if entry.get("InstallerSha256", "").lower() != zip_sha256:
            problem(f"winget: InstallerSha256 {entry.get('InstallerSha256')} is not the zip's, {zip_sha256.upper()}")
    for nested in installer.get("NestedInstallerFiles") or []:
        if nested.get("RelativeFilePath", "").replace("\\", "/") not in zip_names:
            problem(f"winget: {nested.get('RelativeFilePath')} is not in {zip_path.name}")
    minimum = installer.get("MinimumOSVersion", "")
    if exe_minimum is not None and minimum != exe_minimum:
        problem(f"winget: MinimumOSVersion {minimum} is not the oldest Windows the program's manifest names, {exe_minimum}")
    return version


def check_scoop(path, zip_path, zip_sha256, zip_names, version):
    label = f"Scoop {path.name}"
    raw = path.read_bytes()
    if raw.startswith(b"\xef\xbb\xbf"):
        problem(f"{label}: opens with a byte-order mark")
    if b"\t" in raw or b"\r" in raw:
        problem(f"{label}: holds a tab or a carriage return (spaces and LF only)")
    if not raw.endswith(b"\n"):
        problem(f"{label}: no final newline")
    data = json.loads(raw.decode("utf-8-sig"))
    validate(data, schema("scoop/schema.json"), label)
    https_only(data, label)
    if data.get("version") != version:
        problem(f"{label}: version {data.get('version')!r} is not the winget manifests', {version!r}")
    x64 = data.get("architecture", {}).get("64bit", {})
    if not x64.get("url", "").endswith("/" + zip_path.name):
        problem(f"{label}: url {x64.get('url')} is not the address of {zip_path.name}")
    if x64.get("hash", "").lower() != zip_sha256:
        problem(f"{label}: hash {x64.get('hash')} is not the zip's, {zip_sha256}")
    program = f"{x64.get('extract_dir', '')}/{data.get('bin', '')}"
    if program not in zip_names:
        problem(f"{label}: extract_dir and bin name {program}, which is not in {zip_path.name}")

    # The next release is found as this one is: the zip's name in the folder's
    # SHA256SUMS gives its version, and the line its hash.
    folder = x64.get("url", "").rsplit("/", 1)[0] + "/"
    checkver = data.get("checkver", {})
    if checkver.get("url") != folder + "SHA256SUMS":
        problem(f"{label}: checkver reads {checkver.get('url')}, not the SHA256SUMS beside the zip")
    found = re.search(checkver.get("regex", "(?!)"), f"{zip_sha256}  {zip_path.name}")
    if not found or found[1] != version:
        problem(f"{label}: checkver's regex does not find version {version} in the zip's line of SHA256SUMS")
    auto = data.get("autoupdate", {}).get("architecture", {}).get("64bit", {})
    for key in ("url", "extract_dir"):
        if auto.get(key, "").replace("$version", version) != x64.get(key):
            problem(f"{label}: autoupdate's {key} {auto.get(key)} does not give this release's for $version {version}")
    hash_rule = auto.get("hash", {})
    if hash_rule.get("url") != folder + "SHA256SUMS":
        problem(f"{label}: autoupdate takes the hash from {hash_rule.get('url')}, not the SHA256SUMS beside the zip")
    # Scoop's own substitutions: $sha256 a hash, $basename the zip's name, escaped.
    pattern = hash_rule.get("regex", "").replace("$sha256", "([a-fA-F0-9]{64})").replace("$basename", re.escape(zip_path.name))
    found = re.search(pattern, f"{zip_sha256}  {zip_path.name}\n") if pattern else None
    if not found or found[1] != zip_sha256:
        problem(f"{label}: autoupdate's hash regex does not take the zip's hash from its line of SHA256SUMS")


def exe_minimum_windows(zip_file, names):
    """The oldest Windows the executable's manifest (resource 24, 1) names."""
    exe = next((n for n in names if n.endswith(".exe")), None)
    if exe is None:
        problem("no .exe in the zip")
        return None
    with tempfile.NamedTemporaryFile(suffix=".exe") as copy:
        copy.write(zip_file.read(exe))
        copy.flush()
        manifest = subprocess.run(
            ["wrestool", "-x", "--raw", "--type=24", "--name=1", copy.name], capture_output=True, check=True
        ).stdout.decode()
    ids = re.findall(r'supportedOS Id="\{([0-9a-f-]+)\}"', manifest)
    unknown = [i for i in ids if i not in WINDOWS_VERSIONS]
    if not ids:
        problem("the program's manifest names no supportedOS")
        return None
    if unknown:
        problem(f"the program's manifest names supportedOS {', '.join(unknown)}, which packaging/windows-versions does not list")
        return None
    return min((WINDOWS_VERSIONS[i] for i in ids), key=lambda v: tuple(map(int, v.split("."))))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, zip_path = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    zip_sha256 = hashlib.sha256(zip_path.read_bytes()).hexdigest()
    with zipfile.ZipFile(zip_path) as zip_file:
        zip_names = set(zip_file.namelist())
        exe_minimum = exe_minimum_windows(zip_file, zip_names)
    version = check_winget(root, zip_path, zip_sha256, zip_names, exe_minimum)
    scoops = sorted(root.glob("bucket/*.json"))
    if len(scoops) != 1:
        problem(f"not one Scoop manifest in {root / 'bucket'}: {[p.name for p in scoops]}")
    else:
        check_scoop(scoops[0], zip_path, zip_sha256, zip_names, version)
    for message in problems:
        print(f"  {message}")
    if problems:
        sys.exit(1)
    print(f"  the winget and Scoop manifests of {zip_path.name} ({version}) pass their schemas and their repositories' rules")


main()
