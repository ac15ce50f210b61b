#!/usr/bin/env python3
"""Compiles the executable's resource script with windres and checks what comes out.

Usage: check_resources.py WINDRES RC_FILE [PREPROCESSOR]

The compiled .res file is read back record by record; the icon group, the icon images, the
version record and the manifest must be exactly what the executable is meant to carry.
"""

import pathlib
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
LANG_EN_US = 1033
ICON_SIZES = [16, 24, 32, 48, 64, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
    return condition


def align4(n):
    return (n + 3) & ~3


def read_name(data, pos):
    """A resource type or name: 0xFFFF and an ordinal, or a zero-ended UTF-16 string."""
    (first,) = struct.unpack_from("<H", data, pos)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def read_res(data):
    """(type, name, language, payload) of every record of a .res file."""
    records = []
    pos = 0
    while pos < len(data):
        size, header_size = struct.unpack_from("<II", data, pos)
        rtype, p = read_name(data, pos + 8)
        name, p = read_name(data, p)
        p = align4(p)
        _data_version, _flags, language = struct.unpack_from("<IHH", data, p)
        payload = data[pos + header_size:pos + header_size + size]
        if not (size == 0 and rtype == 0):  # the empty record that opens every .res file
            records.append((rtype, name, language, payload))
        pos = align4(pos + header_size + size)
    return records


def read_version_node(data, pos):
    """One node of a version record: (key, value bytes, is_text, children, end)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_end = pos + 6
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    p = align4(key_end + 2)
    value_bytes = value_length * 2 if is_text else value_length
    value = data[p:p + value_bytes]
    p = align4(p + value_bytes)
    children = []
    while p < end:
        child = read_version_node(data, p)
        children.append(child)
        p = align4(child[4])
    return key, value, is_text, children, end


def check_icons(records):
    groups = [r for r in records if r[0] == RT_GROUP_ICON]
    names = [r[1] for r in groups]
    if not expect(names == [32512], f"one icon group 32512, got {names}"):
        return
    _, _, language, group = groups[0]
    expect(language == LANG_EN_US, f"icon group language {language}")
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    expect((reserved, kind, count) == (0, 1, 6), f"icon group header {reserved}, {kind}, {count}")
    images = {r[1]: r for r in records if r[0] == RT_ICON}
    expect(sorted(images) == [1, 2, 3, 4, 5, 6], f"icon resources {sorted(images)}")
    for i in range(count):
        width, height, colours, _, planes, bits, size, ident = struct.unpack_from(
            "<BBBBHHIH", group, 6 + 14 * i)
        side = ICON_SIZES[i] if i < len(ICON_SIZES) else None
        stored = 0 if side == 256 else side
        expect((width, height) == (stored, stored), f"entry {i}: {width}x{height}, want {side}")
        expect((colours, planes, bits) == (0, 1, 32),
               f"entry {i}: colours {colours}, planes {planes}, bits {bits}")
        expect(ident == i + 1, f"entry {i}: icon resource {ident}, want {i + 1}")
        if ident not in images:
            continue
        _, _, image_language, png = images[ident]
        expect(image_language == LANG_EN_US, f"icon {ident} language {image_language}")
        expect(size == len(png), f"icon {ident}: group says {size} bytes, resource has {len(png)}")
        if expect(png[:8] == PNG_SIGNATURE and png[12:16] == b"IHDR", f"icon {ident} is not a PNG"):
            w, h, depth, colour_type = struct.unpack(">IIBB", png[16:26])
            expect((w, h, depth, colour_type) == (side, side, 8, 6),
                   f"icon {ident}: PNG {w}x{h}, depth {depth}, colour type {colour_type}; "
                   f"want {side}x{side} RGBA")


def check_version(records):
    versions = [r for r in records if r[0] == RT_VERSION]
    if not expect([r[1] for r in versions] == [1], "one version record 1"):
        return
    _, _, language, data = versions[0]
    expect(language == LANG_EN_US, f"version record language {language}")
    key, fixed, _, children, _ = read_version_node(data, 0)
    expect(key == "VS_VERSION_INFO", f"version record key {key!r}")
    (signature, _struct_version, file_ms, file_ls, product_ms, product_ls, mask, flags, os_, type_,
     subtype, _date_ms, _date_ls) = struct.unpack("<13I", fixed)
    expect(signature == 0xFEEF04BD, "fixed file info signature")
    expect((file_ms, file_ls) == (0x10000, 0), f"file version {file_ms:#x}.{file_ls:#x}")
    expect((product_ms, product_ls) == (0x10000, 0),
           f"product version {product_ms:#x}.{product_ls:#x}")
    expect(mask == 0x3F, f"file flags mask {mask:#x}")
    expect(flags == 0, f"file flags {flags:#x}")
    expect(os_ == 0x40004, f"file OS {os_:#x}")
    expect(type_ == 1, f"file type {type_}")
    expect(subtype == 0, f"file subtype {subtype}")

    blocks = {c[0]: c for c in children}
    expect(sorted(blocks) == ["StringFileInfo", "VarFileInfo"], f"version blocks {sorted(blocks)}")
    if "StringFileInfo" in blocks:
        tables = blocks["StringFileInfo"][3]
        expect([t[0] for t in tables] == ["000004b0"], f"string tables {[t[0] for t in tables]}")
        if tables:
            strings = {s[0]: s[1].decode("utf-16-le").rstrip("\0") for s in tables[0][3]}
            expect(all(s[2] == 1 for s in tables[0][3]), "every string value is text")
            expect(strings == {
                "CompanyName": "ZARNEK",
                "FileDescription": "Zorvel Tune",
                "FileVersion": "1.0.0",
                "LegalCopyright": "\u00a9 2026 ZARNEK",
                "ProductName": "Zorvel Tune",
                "ProductVersion": "1.0.0",
            }, f"version strings {strings}")
    if "VarFileInfo" in blocks:
        var = blocks["VarFileInfo"][3]
        expect([v[0] for v in var] == ["Translation"], f"VarFileInfo entries {[v[0] for v in var]}")
        if var:
            expect(var[0][1] == struct.pack("<HH", 0x0000, 1200), f"translation {var[0][1].hex()}")


def check_manifest(records):
    manifests = [r for r in records if r[0] == RT_MANIFEST]
    if not expect([r[1] for r in manifests] == [1], "one manifest 1"):
        return
    _, _, language, text = manifests[0]
    expect(language == LANG_EN_US, f"manifest language {language}")
    ns = "{urn:schemas-microsoft-com:asm.v1}"
    root = ET.fromstring(text)
    expect(root.tag == ns + "assembly" and root.get("manifestVersion") == "1.0",
           f"manifest root {root.tag}")
    children = [c.tag for c in root]
    expect(children == [ns + "dependency"], f"manifest children {children}")
    identities = root.findall(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity")
    expect(len(list(root.iter())) == 4, "manifest holds the one dependency and nothing else")
    if expect(len(identities) == 1, f"{len(identities)} dependent assemblies"):
        expect(identities[0].attrib == {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        }, f"common controls identity {identities[0].attrib}")


def main():
    windres, rc = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
    command = [windres]
    if len(sys.argv) > 3:
        # Without the cross compiler windres needs the host's C preprocessor.
        command += [f"--preprocessor={sys.argv[3]}", "--preprocessor-arg=-xc",
                    "--preprocessor-arg=-DRC_INVOKED"]
    with tempfile.TemporaryDirectory() as tmp:
        res = pathlib.Path(tmp) / "out.res"
        subprocess.run(command + ["-I", str(rc.parent), "-O", "res", str(rc), str(res)],
                       check=True, cwd=rc.parent)
        records = read_res(res.read_bytes())
    found = sorted(((r[0], r[1]) for r in records), key=str)
    wanted = [(RT_ICON, i) for i in range(1, 7)]
    wanted += [(RT_GROUP_ICON, 32512), (RT_VERSION, 1), (RT_MANIFEST, 1)]
    expect(found == sorted(wanted, key=str), f"resources {found}")
    check_icons(records)
    check_version(records)
    check_manifest(records)
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        sys.exit(1)
    print(f"resources ok: {len(records)} records")


if __name__ == "__main__":
    main()
