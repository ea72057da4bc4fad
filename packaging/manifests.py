#!/usr/bin/env python3
"""Usage: manifests.py ZIP URL OUTPUT [BUILD]
       manifests.py --check-url URL

Writes the winget and Scoop manifests of the Windows zip ZIP (named
NAME-VERSION-win64.zip), to be downloaded from the folder at the https address
URL, into OUTPUT, each as its repository lays it out: winget's three files as
winget-pkgs does, in OUTPUT/manifests/<first letter>/<Publisher>/<Name>/<VERSION>/,
and Scoop's as a bucket does, OUTPUT/bucket/NAME.json. The package's name, publisher (LICENSE's holder), description
and release date are those BUILD's CPack was given (by default
build/windows-package, which packed the zip); the oldest Windows the program
runs on is the oldest its manifest (src/virus-installer.manifest.in) names, at the
version packaging/windows-versions gives it.

The identifier is NAME.NAME: the project is its own publisher, and its authors
go by its name. Scoop's checkver reads the newest version from the SHA256SUMS in
the same folder, and autoupdate the newest zip's hash from it, so the folder is
the one every release's packages go up to.

With --check-url, it only checks that URL is such an address, as release.sh does
before it builds anything.
"""
import hashlib
import json
import pathlib
import re
import sys

WINGET_SCHEMA_VERSION = "1.12.0"
WINGET_LOCALE = "en-US"
source = pathlib.Path(__file__).resolve().parent.parent


def fail(message):
    sys.exit(f"manifests.py: {message}")


def windows_versions():
    """packaging/windows-versions: each supportedOS identifier's Windows version."""
    rows = (line.split() for line in (source / "packaging/windows-versions").read_text().splitlines())
    return {row[0]: row[2] for row in rows if row and not row[0].startswith("#")}


def cpack_values(config):
    """The set(NAME "VALUE") lines of a CPackConfig.cmake."""
    values = {}
    for match in re.finditer(r'^set\((\w+) "((?:[^"\\]|\\.)*)"\)$', config.read_text(), re.M):
        values[match[1]] = re.sub(r"\\(.)", r"\1", match[2])
    return values


def yaml_text(value):
    """VALUE as a YAML scalar that every reader takes as this text: plain where it
    starts with a letter and holds nothing YAML reads otherwise, else quoted, so
    that a version such as 1.10, a date or a word such as "no" stays text."""
    plain = re.fullmatch(r"[A-Za-z][A-Za-z0-9 ._/+()-]*(:[^ ][A-Za-z0-9 ._/+()-]*)*", value)
    keyword = re.fullmatch(r"(?i)y|n|yes|no|on|off|true|false|null", value)
    if plain and not keyword and not value.endswith(" "):
        return value
    return "'" + value.replace("'", "''") + "'"


def yaml_document(kind, fields):
    """A winget manifest: its schema line, then FIELDS (text, or lists of maps)."""
    lines = [
        f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{WINGET_SCHEMA_VERSION}.schema.json",
        "",
    ]
    for key, value in fields:
        if isinstance(value, list):
            lines.append(f"{key}:")
            for item in value:
                for i, (item_key, item_value) in enumerate(item.items()):
                    lines.append(f"{'- ' if i == 0 else '  '}{item_key}: {yaml_text(item_value)}")
        else:
            lines.append(f"{key}: {yaml_text(value)}")
    return "\n".join(lines) + "\n"


def release_folder(url):
    """The folder at URL, ending in a slash, if URL is an https address of one."""
    if not re.fullmatch(r"https://[^/?#\s]+(/[^?#\s]*)?", url):
        fail(f"{url!r} is not the https address of a folder (https://HOST/PATH/, with no space, query or fragment)")
    return url if url.endswith("/") else url + "/"


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check-url":
        release_folder(sys.argv[2])
        return
    if len(sys.argv) not in (4, 5):
        fail(__doc__)
    zip_path, url, output = pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3])
    build = pathlib.Path(sys.argv[4]) if len(sys.argv) == 5 else source / "build/windows-package"
    values = cpack_values(build / "CPackConfig.cmake")
    name, publisher = values["CPACK_PACKAGE_NAME"], values["CPACK_PACKAGE_VENDOR"]
    description = values["CPACK_VIRUS_INSTALLER_SHORT_DESCRIPTION"]
    release_date = values["CPACK_VIRUS_INSTALLER_RELEASE_DATE"]

    match = re.fullmatch(re.escape(name) + r"-(.+)-win64\.zip", zip_path.name)
    if not match:
        fail(f"{zip_path.name} is not named {name}-VERSION-win64.zip")
    version = match[1]
    folder = release_folder(url)
    zip_url = folder + zip_path.name
    # CPack puts the zip's files in a folder named for the zip.
    top = zip_path.name[: -len(".zip")]
    program = name + ".exe"
    sha256 = hashlib.sha256(zip_path.read_bytes()).hexdigest()
    license_id = (source / "LICENSE").read_text().splitlines()[0].removesuffix(" License")
    supported = re.findall(r'supportedOS Id="\{([0-9a-f-]+)\}"', (source / "src/virus-installer.manifest.in").read_text())
    versions = windows_versions()
    if not supported:
        fail("src/virus-installer.manifest.in names no supportedOS")
    unknown = [id for id in supported if id not in versions]
    if unknown:
        fail(f"src/virus-installer.manifest.in names supportedOS {', '.join(unknown)}, which packaging/windows-versions does not list")
    minimum_os = min((versions[id] for id in supported), key=lambda v: tuple(map(int, v.split("."))))

    identifier = f"{name}.{name}"
    id_publisher, id_name = identifier.split(".")
    common = [("PackageIdentifier", identifier), ("PackageVersion", version)]
    tail = [("ManifestVersion", WINGET_SCHEMA_VERSION)]
    winget = {
        f"{identifier}.yaml": yaml_document(
            "version", common + [("DefaultLocale", WINGET_LOCALE), ("ManifestType", "version")] + tail
        ),
        f"{identifier}.installer.yaml": yaml_document(
            "installer",
            common
            + [
                ("InstallerType", "zip"),
                ("NestedInstallerType", "portable"),
                ("NestedInstallerFiles", [{"RelativeFilePath": f"{top}\\{program}", "PortableCommandAlias": name}]),
                ("MinimumOSVersion", minimum_os),
                ("ReleaseDate", release_date),
                (
                    "Installers",
                    [{"Architecture": "x64", "InstallerUrl": zip_url, "InstallerSha256": sha256.upper()}],
                ),
                ("ManifestType", "installer"),
            ]
            + tail,
        ),
        f"{identifier}.locale.{WINGET_LOCALE}.yaml": yaml_document(
            "defaultLocale",
            common
            + [
                ("PackageLocale", WINGET_LOCALE),
                ("Publisher", publisher),
                ("PackageName", name),
                ("License", license_id),
                ("ShortDescription", description),
                ("ManifestType", "defaultLocale"),
            ]
            + tail,
        ),
    }
    winget_folder = output / "manifests" / id_publisher[0].lower() / id_publisher / id_name / version
    winget_folder.mkdir(parents=True, exist_ok=True)
    for file_name, text in winget.items():
        (winget_folder / file_name).write_text(text, encoding="utf-8", newline="\n")

    checksums = folder + "SHA256SUMS"
    scoop = {
        "version": version,
        "description": description,
        "homepage": folder,
        "license": license_id,
        "architecture": {"64bit": {"url": zip_url, "hash": sha256, "extract_dir": top}},
        "bin": program,
        # .NET regexes, as Scoop reads them: the name as it is, but for a dot.
        "checkver": {"url": checksums, "regex": name.replace(".", r"\.") + r"-([\d.]+)-win64\.zip"},
        "autoupdate": {
            "architecture": {
                "64bit": {
                    "url": folder + zip_path.name.replace(version, "$version"),
                    "hash": {"url": checksums, "regex": r"$sha256\s+$basename"},
                    "extract_dir": top.replace(version, "$version"),
                }
            }
        },
    }
    scoop_file = output / "bucket" / f"{name}.json"
    scoop_file.parent.mkdir(parents=True, exist_ok=True)
    scoop_file.write_text(json.dumps(scoop, indent=4) + "\n", encoding="utf-8", newline="\n")
    print(f"winget's manifests in {winget_folder}/, Scoop's {scoop_file}")


main()
