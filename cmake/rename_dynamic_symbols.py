#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Gives the Linux library the five decorated export names of the Windows DLL.

The GNU toolchain cannot define a symbol such as "?StartWait@@YGHXZ" ('?' is not an assembler
name and ld reads "@@" as a symbol version), so the library defines same-length placeholders
("QStartWait__YGHXZ") and this step writes the real names into .dynstr after linking, then
rebuilds the SysV symbol hash table (the library is linked with --hash-style=sysv).
"""
import struct
import sys

NAMES = {
    b"QCheckPrint02MK__YGHXZ": b"?CheckPrint02MK@@YGHXZ",
    b"QGetCashSum__YGHHPAN_Z": b"?GetCashSum@@YGHHPAN@Z",
    b"QKkmLock__YGHXZ": b"?KkmLock@@YGHXZ",
    b"QStartWait__YGHXZ": b"?StartWait@@YGHXZ",
    b"QStopWait__YGHXZ": b"?StopWait@@YGHXZ",
}


def elf_hash(name: bytes) -> int:
    h = 0
    for c in name:
        h = ((h << 4) + c) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
        h &= ~g & 0xFFFFFFFF
    return h


def main(path: str) -> int:
    data = bytearray(open(path, "rb").read())
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        sys.exit(f"{path}: not a little-endian ELF64 file")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    sections = []
    for i in range(shnum):
        name, stype, flags, addr, offset, size, link, info, align, entsize = struct.unpack_from(
            "<IIQQQQIIQQ", data, shoff + i * shentsize)
        sections.append(dict(name=name, type=stype, offset=offset, size=size, link=link, entsize=entsize))
    names_off = sections[shstrndx]["offset"]

    def section_name(s):
        end = data.index(b"\0", names_off + s["name"])
        return bytes(data[names_off + s["name"]:end])

    by_name = {section_name(s): s for s in sections}
    if b".gnu.hash" in by_name:
        sys.exit(f"{path}: link with --hash-style=sysv")
    dynsym, dynstr, hashsec = by_name[b".dynsym"], by_name[b".dynstr"], by_name[b".hash"]

    renamed = 0
    for old, new in NAMES.items():
        assert len(old) == len(new)
        pos = data.find(b"\0" + old + b"\0", dynstr["offset"], dynstr["offset"] + dynstr["size"])
        if pos >= 0:
            data[pos + 1:pos + 1 + len(old)] = new
            renamed += 1

    # Rebuild the SysV hash: nbucket stays, chains are recomputed from the new names.
    h = hashsec["offset"]
    nbucket, nchain = struct.unpack_from("<II", data, h)
    buckets = [0] * nbucket
    chains = [0] * nchain
    for index in range(1, nchain):
        st_name, = struct.unpack_from("<I", data, dynsym["offset"] + index * 24)
        start = dynstr["offset"] + st_name
        name = bytes(data[start:data.index(b"\0", start)])
        b = elf_hash(name) % nbucket
        chains[index] = buckets[b]
        buckets[b] = index
    struct.pack_into(f"<{nbucket}I", data, h + 8, *buckets)
    struct.pack_into(f"<{nchain}I", data, h + 8 + 4 * nbucket, *chains)

    open(path, "wb").write(data)
    print(f"{path}: {renamed} decorated names")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
