#!/usr/bin/python3
"""Reads the resources of the Windows programs in a build folder (build-win by
default) and checks them: Tidewick-App.exe and the starter Tidewick.exe are
window programs (no console), carry the emblem as icon group 2 with its five
images, the version record in the neutral language and in German with the
project's version, and a manifest asking for no elevation, long paths and
per-monitor DPI awareness.

Debian's python3 with python3-pefile (scripts/deps); the interpreter is named
by its path, since an interpreter earlier on PATH may lack the package.

    tests/windows/pe_resources.py [build-folder]

Prints what it saw and exits non-zero when anything is missing or differs.
"""

import re
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pefile

ROOT = Path(__file__).resolve().parents[2]
PROGRAMS = ["Tidewick-App.exe", "Tidewick.exe"]
ICON_GROUP_ID = 2
ICON_SIZES = [16, 32, 48, 64, 256]
LANG_NEUTRAL, LANG_GERMAN = 0, 1031
CODE_PAGE_UNICODE = 1200


def project_version():
    """The version as the build takes it, from the project's own line."""
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(tidewick VERSION (\d+)\.(\d+)\.(\d+)", text)
    if not found:
        sys.exit("pe_resources: no project version in CMakeLists.txt")
    return tuple(int(n) for n in found.groups())


def wanted_strings(version):
    text = ".".join(str(n) for n in version)
    return {
        "FileVersion": text,
        "ProductVersion": text,
        "ProductName": "Tidewick",
        "OriginalFilename": "Tidewick.exe",
        "FileDescription": "Tidewick - the GLIMMERHOLM launcher",
    }


class Failures:
    def __init__(self):
        self.lines = []

    def check(self, ok, what):
        if not ok:
            self.lines.append(what)
        return ok


def resources(pe):
    """{type: {name or id: {language: bytes}}} of the program's resource tree."""
    out = {}
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if root is None:
        return out
    for kind in root.entries:
        for name in kind.directory.entries:
            key = name.id if name.id is not None else str(name.name)
            for lang in name.directory.entries:
                data = lang.data.struct
                out.setdefault(kind.id, {}).setdefault(key, {})[lang.id] = pe.get_data(
                    data.OffsetToData, data.Size
                )
    return out


def image_size(data):
    """Width and height of one icon image: a PNG or a device-independent
    bitmap whose height counts the image and its mask."""
    if data.startswith(b"\x89PNG\r\n\x1a\n"):
        return struct.unpack(">II", data[16:24])
    if len(data) >= 12:
        header, width, height = struct.unpack("<Iii", data[:12])
        if header >= 40:
            return width, height // 2
    return None


def read_block(data, at):
    """One node of a version record: key, value bytes, children, end."""
    length, value_length, kind = struct.unpack("<HHH", data[at : at + 6])
    end = at + length
    key_end = at + 6
    while data[key_end : key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6 : key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = data[pos : pos + size]
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child = read_block(data, pos)
        children.append(child)
        pos = (child[3] + 3) & ~3
    return key, value, children, end


def version_record(data):
    """The fixed version numbers, the string tables by their block name and
    the translations of one version resource."""
    key, value, children, _ = read_block(data, 0)
    if key != "VS_VERSION_INFO" or len(value) < 52:
        return None
    signature, _, ms, ls, pms, pls = struct.unpack("<IIIIII", value[:24])
    if signature != 0xFEEF04BD:
        return None
    fixed = {
        "file": (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF),
        "product": (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF),
    }
    tables, translations = {}, []
    for name, _, blocks, _ in children:
        if name == "StringFileInfo":
            for block, _, strings, _ in blocks:
                tables[block] = {k: v.decode("utf-16-le").rstrip("\0") for k, v, _, _ in strings}
        elif name == "VarFileInfo":
            for var, raw, _, _ in blocks:
                if var == "Translation":
                    translations += [struct.unpack("<HH", raw[i : i + 4]) for i in range(0, len(raw) - 3, 4)]
    return fixed, tables, translations


def check_icon(res, f, name):
    groups = res.get(pefile.RESOURCE_TYPE["RT_GROUP_ICON"], {})
    if not f.check(ICON_GROUP_ID in groups, f"{name}: no icon group {ICON_GROUP_ID} (groups: {sorted(groups)})"):
        return
    group = next(iter(groups[ICON_GROUP_ID].values()))
    _, kind, count = struct.unpack("<HHH", group[:6])
    f.check(kind == 1, f"{name}: icon group {ICON_GROUP_ID} is not an icon group (type {kind})")
    icons = res.get(pefile.RESOURCE_TYPE["RT_ICON"], {})
    sizes = []
    for i in range(count):
        w, h, _, _, _, bits, length, icon_id = struct.unpack("<BBBBHHIH", group[6 + 14 * i : 20 + 14 * i])
        listed = (w or 256, h or 256)
        image = next(iter(icons.get(icon_id, {}).values()), None)
        if not f.check(image is not None, f"{name}: icon image {icon_id} of the group is missing"):
            continue
        f.check(len(image) == length, f"{name}: icon image {icon_id} has {len(image)} bytes, the group says {length}")
        f.check(
            image_size(image) == listed,
            f"{name}: icon image {icon_id} is {image_size(image)}, the group says {listed}",
        )
        sizes.append(listed[0])
        print(f"  icon {ICON_GROUP_ID}, image {icon_id}: {listed[0]}x{listed[1]}, {bits} bits, {length} bytes")
    f.check(sorted(sizes) == ICON_SIZES, f"{name}: icon sizes {sorted(sizes)}, wanted {ICON_SIZES}")


def check_version(res, f, name, version):
    records = res.get(pefile.RESOURCE_TYPE["RT_VERSION"], {})
    if not f.check(len(records) == 1, f"{name}: {len(records)} version records, wanted one"):
        return
    by_lang = next(iter(records.values()))
    want = wanted_strings(version)
    for lang in (LANG_NEUTRAL, LANG_GERMAN):
        if not f.check(lang in by_lang, f"{name}: no version record in language {lang} (has {sorted(by_lang)})"):
            continue
        parsed = version_record(by_lang[lang])
        if not f.check(parsed is not None, f"{name}: the version record in language {lang} cannot be read"):
            continue
        fixed, tables, translations = parsed
        block = f"{lang:04x}{CODE_PAGE_UNICODE:04x}"
        for which in ("file", "product"):
            f.check(
                fixed[which] == version + (0,),
                f"{name}: {which} version {fixed[which]} in language {lang}, wanted {version + (0,)}",
            )
        f.check((lang, CODE_PAGE_UNICODE) in translations, f"{name}: translation {translations} in language {lang}")
        strings = tables.get(block)
        if not f.check(strings is not None, f"{name}: no string table {block} in language {lang} (has {sorted(tables)})"):
            continue
        for key, value in want.items():
            f.check(strings.get(key) == value, f"{name}: {key} is {strings.get(key)!r} in {block}, wanted {value!r}")
        print(f"  version record, language {lang}, strings {block}: " + ", ".join(f"{k}={strings.get(k)!r}" for k in want))


def check_manifest(res, f, name):
    manifests = res.get(pefile.RESOURCE_TYPE["RT_MANIFEST"], {})
    entries = [data for langs in manifests.values() for data in langs.values()]
    if not f.check(len(entries) == 1 and 1 in manifests, f"{name}: manifests {sorted(manifests)}, wanted one with id 1"):
        return
    try:
        doc = ET.fromstring(entries[0])
    except ET.ParseError as e:
        f.check(False, f"{name}: the manifest is no XML: {e}")
        return

    def values(local):
        return [el.text.strip() if el.text else "" for el in doc.iter() if el.tag.rsplit("}", 1)[-1] == local]

    levels = [el.get("level") for el in doc.iter() if el.tag.rsplit("}", 1)[-1] == "requestedExecutionLevel"]
    f.check(levels == ["asInvoker"], f"{name}: execution level {levels}, wanted asInvoker")
    f.check(values("longPathAware") == ["true"], f"{name}: longPathAware {values('longPathAware')}, wanted true")
    f.check(values("dpiAware") == ["true/PM"], f"{name}: dpiAware {values('dpiAware')}, wanted true/PM")
    print(f"  manifest: level {levels}, longPathAware {values('longPathAware')}, dpiAware {values('dpiAware')}")


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build-win")
    version = project_version()
    f = Failures()
    for name in PROGRAMS:
        path = build / name
        if not f.check(path.is_file(), f"{name}: {path} is missing"):
            continue
        print(f"{path}:")
        pe = pefile.PE(str(path), fast_load=True)
        pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        subsystem = pe.OPTIONAL_HEADER.Subsystem
        f.check(
            subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
            f"{name}: subsystem {pefile.SUBSYSTEM_TYPE.get(subsystem, subsystem)}, wanted the Windows GUI",
        )
        print(f"  subsystem: {pefile.SUBSYSTEM_TYPE.get(subsystem, subsystem)}")
        res = resources(pe)
        check_icon(res, f, name)
        check_version(res, f, name, version)
        check_manifest(res, f, name)
    if f.lines:
        for line in f.lines:
            print("pe_resources: " + line, file=sys.stderr)
        print(f"pe_resources: {len(f.lines)} problems in {build}", file=sys.stderr)
        return 1
    print(f"pe_resources: the resources of {', '.join(PROGRAMS)} in {build} are as wanted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
