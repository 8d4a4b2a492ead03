#!/usr/bin/env python3
"""Points the PE data directory of delay imports at the delay-load descriptors of a DLL.

GNU ld links the descriptors of dlltool's delay-load import libraries (the helper gets them from the
thunks) but leaves the directory empty, so no tool could list the delay imports. Each descriptor is
found by its shape: RVA-based attributes, the RVA of a "*.dll" name, of the module handle slot, of the
import address and name tables, and zeros in the bound, unload and time stamp fields. They must lie
side by side; the directory's size counts one entry more, the terminator, as the format has it.
usage: delay_directory.py Velmora.dll
"""
import struct
import sys


def main(path):
    with open(path, "rb") as f:
        image = bytearray(f.read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x10B:
        sys.exit(f"{path}: not a PE32 image")
    table = optional + optional_size
    spans = []
    for i in range(sections):
        _, vsize, va, rawsize, raw = struct.unpack_from("<8sIIII", image, table + 40 * i)
        spans.append((va, max(vsize, rawsize), raw, rawsize))

    def offset(rva):
        for va, size, raw, rawsize in spans:
            if va <= rva < va + size:
                return raw + rva - va if rva - va < rawsize else None
        return None

    def mapped(rva):
        return any(va <= rva < va + size for va, size, _, _ in spans)

    def dll_name(rva):
        start = offset(rva)
        if start is None:
            return None
        end = image.find(b"\0", start, start + 260)
        name = image[start:end] if end > start else b""
        return name if name.lower().endswith(b".dll") and name.isascii() else None

    found = []
    for va, _, raw, rawsize in spans:
        for at in range(raw, raw + rawsize - 31, 4):
            attrs, name, hmod, iat, int_, bound, unload, stamp = struct.unpack_from("<8I", image, at)
            if attrs != 1 or bound or unload or stamp or not all(mapped(r) for r in (name, hmod, iat, int_)):
                continue
            if dll_name(name):
                found.append(va + at - raw)
    if not found:
        return
    if found != list(range(found[0], found[0] + 32 * len(found), 32)):
        sys.exit(f"{path}: the delay-load descriptors are not side by side: {[hex(r) for r in found]}")
    struct.pack_into("<II", image, optional + 96 + 13 * 8, found[0], 32 * (len(found) + 1))
    with open(path, "wb") as f:
        f.write(image)


main(sys.argv[1])
