#!/usr/bin/env python3
"""Checks source capsules with Python's own ZIP, deflate, SHA-256 and JSON code, so the tool's
output is judged by code that shares nothing with it.

  check_capsule.py verify CAPSULE PROJECT_FOLDER SDK_FOLDER
      Checks the header and checksum, the archive (CRCs, entry order, deflate at level 6, or
      stored for a file that does not compress),
      the manifest's hashes and canonical text, and that the archive holds exactly the
      folders' files (adapters and tool folders left out) with their bytes.
  check_capsule.py pack PROJECT_FOLDER SDK_FOLDER OUTPUT
      Writes a capsule of the folders with zipfile, for the tool's reader to open.

Prints "ok" and exits with 0, or prints what is wrong and exits with 1.
"""
import hashlib
import io
import json
import os
import struct
import sys
import zipfile
import zlib

HEADER = struct.Struct("<8sIIQ32s")
ADAPTERS = {"plugin.h", "miniplugin.h", "miniplugin.hpp", "PluginIdentity.h", "VEffect.h",
            "VEffect.cpp", "VSound.h", "VSound.cpp", "VSynth.h", "VSynth.cpp", "wasm.cpp"}
SKIPPED = ("/.cache/", "/.git/", "/.vs/")
JOB = {"format": 1, "name": "MySound", "entry": "MySound.v", "kind": "sound", "mode": "vemra",
       "projectId": "0123456789abcdef0123456789abcdef", "adapter": hashlib.sha256(b"").hexdigest(),
       "compilerOptions": ["-O2"]}
ESCAPES = {'"': '\\"', "\\": "\\\\", "\a": "\\a", "\b": "\\b", "\t": "\\t", "\n": "\\n",
           "\f": "\\f", "\r": "\\r"}


class Problem(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Problem(message)


def json_string(text):
    out = []
    for c in text:
        if c in ESCAPES:
            out.append(ESCAPES[c])
        elif 32 <= ord(c) <= 126:
            out.append(c)
        else:
            units = c.encode("utf-16-be")
            out.extend("\\u%02x%02x" % (units[i], units[i + 1]) for i in range(0, len(units), 2))
    return '"' + "".join(out) + '"'


def canonical(value):
    """The tool's canonical JSON: no blanks, keys sorted by code point, ASCII-only strings."""
    if isinstance(value, dict):
        return "{" + ",".join(json_string(k) + ":" + canonical(value[k]) for k in sorted(value)) + "}"
    if isinstance(value, list):
        return "[" + ",".join(canonical(v) for v in value) + "]"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if value is None:
        return "null"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return json_string(value)
    raise Problem("unexpected JSON value %r" % (value,))


def sha256_hex(data):
    return hashlib.sha256(data).hexdigest()


def canonical_hash(value):
    return sha256_hex(canonical(value).encode("utf-8"))


def order_key(path):
    """Full paths compare ignoring case the way the tool does: ASCII letters folded upwards."""
    return "".join(c.upper() if "a" <= c <= "z" else c for c in path)


def carried_files(project, sdk):
    """(full path, entry name) of every file the capsule must carry, in the tool's order."""
    found = []
    for prefix, folder in (("project/", project), ("sdk/", sdk)):
        for parent, _, names in os.walk(folder):
            for name in names:
                full = os.path.join(parent, name)
                entry = prefix + os.path.relpath(full, folder)
                if any(s in entry for s in SKIPPED) or (prefix == "sdk/" and name in ADAPTERS):
                    continue
                found.append((full, entry))
    return sorted(found, key=lambda item: order_key(item[0]))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def completed_manifest(files):
    manifest = dict(JOB)
    manifest["files"] = files
    manifest["sdk"] = canonical_hash({k: v for k, v in files.items() if k.startswith("sdk/")})
    manifest["project"] = canonical_hash({k: v for k, v in files.items() if k.startswith("project/")})
    manifest["live"] = False
    manifest["liveRuntime"] = None
    manifest["revision"] = canonical_hash(manifest)
    return manifest


def verify(capsule_path, project, sdk):
    data = read(capsule_path)
    expect(len(data) >= HEADER.size, "shorter than the header")
    magic, version, header_size, payload_size, checksum = HEADER.unpack_from(data)
    expect(magic == b"VEMRASRC" and version == 1 and header_size == 56, "bad header fields")
    expect(payload_size <= 0x4000000 and len(data) == 56 + payload_size, "bad payload size")
    payload = data[56:]
    expect(hashlib.sha256(payload).digest() == checksum, "checksum is not the payload's SHA-256")

    archive = zipfile.ZipFile(io.BytesIO(payload))
    expect(archive.testzip() is None, "an entry fails its CRC")
    infos = archive.infolist()
    names = [info.filename for info in infos]
    expect(names[-1:] == ["manifest.json"], "manifest.json is not the last entry")

    for info in infos:
        content = archive.read(info)
        name_length, extra_length = struct.unpack_from("<HH", payload, info.header_offset + 26)
        start = info.header_offset + 30 + name_length + extra_length
        # A file whose first 64 KiB do not shrink by 3% at the fastest level is stored.
        sample = content[:65536]
        incompressible = len(sample) >= 1024 and len(zlib.compress(sample, 1)) * 100 > len(sample) * 97
        if incompressible:
            expect(info.compress_type == zipfile.ZIP_STORED, info.filename + " does not shrink but is not stored")
            expect(payload[start:start + info.compress_size] == content, info.filename + " is not stored as it is")
            continue
        expect(info.compress_type == zipfile.ZIP_DEFLATED, info.filename + " is not deflated")
        deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
        expect(payload[start:start + info.compress_size] == deflater.compress(content) + deflater.flush(),
               info.filename + " is not deflated at level 6")

    manifest_bytes = archive.read("manifest.json")
    manifest = json.loads(manifest_bytes)
    expect(manifest_bytes.decode("utf-8") == canonical(manifest), "manifest.json is not canonical")
    for key, value in JOB.items():
        expect(manifest.get(key) == value, "manifest's %s changed" % key)

    expected = carried_files(project, sdk)
    expect(names[:-1] == [entry for _, entry in expected],
           "entries %r, expected %r" % (names[:-1], [entry for _, entry in expected]))
    for full, entry in expected:
        expect(archive.read(entry) == read(full), entry + " differs from " + full)

    files = {entry: sha256_hex(archive.read(entry)) for entry in names[:-1]}
    expect(manifest == completed_manifest(files), "manifest hashes differ from Python's")


def pack(project, sdk, output):
    buffer = io.BytesIO()
    files = {}
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        for full, entry in carried_files(project, sdk):
            content = read(full)
            files[entry] = sha256_hex(content)
            archive.writestr(entry, content)
        archive.writestr("manifest.json", canonical(completed_manifest(files)).encode("utf-8"))
    payload = buffer.getvalue()
    with open(output, "wb") as f:
        f.write(HEADER.pack(b"VEMRASRC", 1, 56, len(payload), hashlib.sha256(payload).digest()) + payload)


def main(arguments):
    try:
        if len(arguments) == 4 and arguments[0] == "verify":
            verify(*arguments[1:])
        elif len(arguments) == 4 and arguments[0] == "pack":
            pack(*arguments[1:])
        else:
            raise Problem(__doc__)
    except (Problem, zipfile.BadZipFile, ValueError, KeyError, OSError) as problem:
        print(problem)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
