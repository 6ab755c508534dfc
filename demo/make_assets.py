#!/usr/bin/env python3
"""Writes the demo's generated files (run from this folder; the output is committed):
the launcher pictures, the UI atlas, the effects scene's fire sheet, the game protocol's descriptor
set for the scripts, and the character's model (models/figure.gltf, and the same model as one
binary file, models/figure.glb). With --pack TORVO_PACK it also imports the model into scenes/
(scenes/figure.prefab and scenes/figure/), where the scene documents find it, and writes the
figure's own scene (scenes/figure.torvo) and the figure with a weapon trail on its sword
(scenes/figure-trail.prefab)."""
import base64, json, math, os, re, struct, subprocess, sys, zlib

def png(path, w, h, pixel):
    rows = []
    for y in range(h):
        rows.append(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))

# A night-blue vertical gradient behind the update window.
png("builtin/Loading1.png", 64, 36, lambda x, y: (10 + y, 20 + y * 2, 60 + y * 3, 255))
# A gold disc on transparency.
png("builtin/HotFixLogo.png", 32, 32,
    lambda x, y: (250, 200, 40, 255) if (x - 15.5) ** 2 + (y - 15.5) ** 2 < 14 ** 2 else (0, 0, 0, 0))
# Two 8x8 cells: a green button and a red title.
png("content/tex/ui/ui.png", 16, 8, lambda x, y: (40, 180, 90, 255) if x < 8 else (200, 50, 50, 255))

# The fire's flip-book: 4 x 2 tiles of 32 x 32 (tile 0 at the bottom left, as the sheet
# animations count), a soft flame that shrinks and reddens from tile to tile.
def fire(x, y):
    tile = (x // 32) + 4 * (1 - y // 32)  # PNG rows run top down; the bottom row holds tiles 0..3
    u, v = (x % 32 - 15.5) / 16.0, (y % 32 - 15.5) / 16.0
    r = 0.9 - 0.08 * tile
    d = (u * u + (v * 1.4 + 0.2) ** 2) ** 0.5 / r
    a = max(0.0, 1.0 - d) ** 1.5
    heat = 1.0 - tile / 8.0
    # Colour already times coverage: drawn added or opaque, the tile's edge is dark.
    return (int(255 * a), int((120 + 130 * heat) * a), int(40 * heat * a), int(255 * a))
png("scenes/textures/fire-sheet.png", 128, 64, fire)

# Four frames of water caustics for the scenes' UnderWater: bright lines where tiling cells meet,
# the cells drifting from frame to frame.
import math
def caustic(frame):
    points = [((i * 0.618 + 0.13 * math.sin(frame * 1.57 + i)) % 1.0, (i * 0.382 + 0.13 * math.cos(frame * 1.57 + i * 2)) % 1.0)
              for i in range(9)]
    def pixel(x, y):
        u, v = x / 64.0, y / 64.0
        d = sorted(min((u - px + ox) ** 2 + (v - py + oy) ** 2 for ox in (-1, 0, 1) for oy in (-1, 0, 1)) ** 0.5
                   for px, py in points)
        edge = max(0.0, 1.0 - (d[1] - d[0]) * 9.0) ** 2
        c = int(40 + 215 * edge)
        return (c, c, c, 255)
    return pixel
for f in range(4):
    png("scenes/textures/caustic-%d.png" % f, 64, 64, caustic(f))

# --- the demo's character: a rigged figure with a sword, written as a glTF 2.0 file --------------

def figure_gltf(path, glb_path):
    """A blocky figure (eight bones, three materials), a rigid sword in its right hand with two empty
    points on the blade, and two clips: "Idle" (breathing, 2 s) and "Swing" (a slash, 1.2 s, with
    a "Hit" event; the first, so the default clip). glTF's axes: +y up, the figure faces +z."""
    buf = bytearray()
    views, accessors = [], []

    def add(data, fmt, count, kind, ctype, target=None, minmax=None):
        while len(buf) % 4:
            buf.append(0)
        views.append({"buffer": 0, "byteOffset": len(buf), "byteLength": len(data), **({"target": target} if target else {})})
        buf.extend(data)
        acc = {"bufferView": len(views) - 1, "componentType": ctype, "count": count, "type": kind}
        if minmax:
            acc["min"], acc["max"] = minmax
        accessors.append(acc)
        return len(accessors) - 1

    def floats(values):
        return struct.pack("<%df" % len(values), *values)

    joints = ["Hips", "Spine", "Head", "ArmR", "HandR", "ArmL", "LegL", "LegR"]
    # Local position under the parent, and the parent, of every joint.
    local = {"Hips": (0, 1.0, 0), "Spine": (0, 0.15, 0), "Head": (0, 0.55, 0), "ArmR": (-0.28, 0.45, 0),
             "HandR": (0, -0.6, 0), "ArmL": (0.28, 0.45, 0), "LegL": (0.12, -0.05, 0), "LegR": (-0.12, -0.05, 0)}
    parent = {"Spine": "Hips", "Head": "Spine", "ArmR": "Spine", "HandR": "ArmR", "ArmL": "Spine", "LegL": "Hips", "LegR": "Hips"}

    def world(j):
        p = local[j]
        return p if j not in parent else tuple(a + b for a, b in zip(p, world(parent[j])))

    def box(center, size):
        """24 corners (a flat normal per face) and 12 triangles, counter-clockwise seen from outside."""
        pos, nrm, idx = [], [], []
        for axis in range(3):
            for sign in (1, -1):
                n = [0, 0, 0]
                n[axis] = sign
                u, v = [0, 0, 0], [0, 0, 0]
                u[(axis + 1) % 3], v[(axis + 2) % 3] = 1, 1
                if sign < 0:
                    u, v = v, u
                base = len(pos)
                for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                    pos.append(tuple(center[k] + 0.5 * size[k] * (n[k] + a * u[k] + b * v[k]) for k in range(3)))
                    nrm.append(tuple(n))
                idx += [base, base + 1, base + 2, base, base + 2, base + 3]
        return pos, nrm, idx

    def primitive(parts, material, skinned=True):
        pos, nrm, idx, jnt, wgt = [], [], [], [], []
        for center, size, joint in parts:
            p, n, i = box(center, size)
            idx += [len(pos) + k for k in i]
            pos += p
            nrm += n
            jnt += [(joints.index(joint), 0, 0, 0)] * len(p)
            wgt += [(1.0, 0.0, 0.0, 0.0)] * len(p)
        lo = [min(p[k] for p in pos) for k in range(3)]
        hi = [max(p[k] for p in pos) for k in range(3)]
        attributes = {"POSITION": add(floats(sum(pos, ())), "f", len(pos), "VEC3", 5126, 34962, (lo, hi)),
                      "NORMAL": add(floats(sum(nrm, ())), "f", len(nrm), "VEC3", 5126, 34962)}
        if skinned:
            attributes["JOINTS_0"] = add(bytes(sum(jnt, ())), "B", len(jnt), "VEC4", 5121, 34962)
            attributes["WEIGHTS_0"] = add(floats(sum(wgt, ())), "f", len(wgt), "VEC4", 5126, 34962)
        indices = add(struct.pack("<%dH" % len(idx), *idx), "H", len(idx), "SCALAR", 5123, 34963)
        return {"attributes": attributes, "indices": indices, "material": material}

    w = world
    cloth = [((0, w("Hips")[1], 0), (0.34, 0.2, 0.2), "Hips"),
             ((0, 1.38, 0), (0.44, 0.5, 0.24), "Spine"),
             ((w("ArmR")[0], 1.3, 0), (0.12, 0.62, 0.12), "ArmR"),
             ((w("ArmL")[0], 1.3, 0), (0.12, 0.62, 0.12), "ArmL"),
             ((w("LegL")[0], 0.5, 0), (0.14, 0.9, 0.14), "LegL"),
             ((w("LegR")[0], 0.5, 0), (0.14, 0.9, 0.14), "LegR")]
    skin = [((0, 1.82, 0), (0.24, 0.26, 0.24), "Head"),
            ((w("HandR")[0], 0.97, 0), (0.1, 0.1, 0.1), "HandR")]
    body = {"name": "Body", "primitives": [primitive(cloth, 0), primitive(skin, 1)]}
    # The blade runs along +z from the hilt: held forward while the arm hangs.
    sword = {"name": "Sword", "primitives": [primitive([((0, 0, 0.45), (0.03, 0.08, 1.1), "Hips")], 2, skinned=False)]}

    inverse_binds = []
    for j in joints:
        x, y, z = w(j)
        inverse_binds += [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1]
    ibm = add(floats(inverse_binds), "f", len(joints), "MAT4", 5126)

    names = ["Figure"] + joints + ["Sword", "SwordBase", "SwordTip", "Body"]
    node = {n: i for i, n in enumerate(names)}
    nodes = [{"name": "Figure", "children": [node["Hips"], node["Body"]]}]
    for j in joints:
        kids = [node[c] for c in joints if parent.get(c) == j] + ([node["Sword"]] if j == "HandR" else [])
        nodes.append({"name": j, "translation": list(local[j]), **({"children": kids} if kids else {})})
    nodes.append({"name": "Sword", "translation": [0, -0.05, 0.05], "mesh": 1,
                  "children": [node["SwordBase"], node["SwordTip"]]})
    nodes.append({"name": "SwordBase", "translation": [0, 0, 0.15]})
    nodes.append({"name": "SwordTip", "translation": [0, 0, 1.0]})
    nodes.append({"name": "Body", "mesh": 0, "skin": 0})

    def rotations(axis, keys):
        """Quaternion keys (x, y, z, w) turning about `axis` by the given degrees."""
        out = []
        for degrees in keys:
            h = math.radians(degrees) / 2
            out += [a * math.sin(h) for a in axis] + [math.cos(h)]
        return out

    def clip(name, length, tracks, extras):
        samplers, channels = [], []
        for joint, axis, times, degrees in tracks:
            t = add(floats(times), "f", len(times), "SCALAR", 5126, None, ([min(times)], [max(times)]))
            v = add(floats(rotations(axis, degrees)), "f", len(times), "VEC4", 5126)
            samplers.append({"input": t, "output": v, "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": node[joint], "path": "rotation"}})
        return {"name": name, "samplers": samplers, "channels": channels, "extras": extras}

    X, Y = (1, 0, 0), (0, 1, 0)
    idle = clip("Idle", 2.0, [("Spine", X, [0, 1, 2], [0, 4, 0]), ("ArmR", X, [0, 1, 2], [0, -8, 0]),
                              ("Head", Y, [0, 1, 2], [0, 10, 0])],
                {"wrapMode": "loop", "frameRate": 30})
    swing = clip("Swing", 1.2, [("ArmR", X, [0, 0.35, 0.6, 0.85, 1.2], [0, -150, -40, -10, 0]),
                                ("HandR", X, [0, 0.35, 0.6, 1.2], [0, -30, 20, 0]),
                                ("Spine", Y, [0, 0.35, 0.6, 1.2], [0, 25, -20, 0])],
                 {"wrapMode": "loop", "frameRate": 30,
                  "events": [{"time": 0.5, "function": "Hit", "string": "sword"}]})

    doc = {
        "asset": {"version": "2.0", "generator": "demo/make_assets.py"},
        "scene": 0, "scenes": [{"name": "Figure", "nodes": [0]}],
        "nodes": nodes, "meshes": [body, sword], "skins": [{"name": "Rig", "joints": [node[j] for j in joints], "inverseBindMatrices": ibm}],
        "materials": [{"name": "Cloth", "pbrMetallicRoughness": {"baseColorFactor": [0.22, 0.33, 0.75, 1]}},
                      {"name": "Skin", "pbrMetallicRoughness": {"baseColorFactor": [0.92, 0.7, 0.55, 1]}},
                      {"name": "Steel", "pbrMetallicRoughness": {"baseColorFactor": [0.86, 0.9, 0.97, 1]}}],
        "animations": [swing, idle],
        "accessors": accessors, "bufferViews": views,
        "buffers": [{"byteLength": len(buf), "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(buf)).decode()}],
    }
    with open(path, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
    # The same model as one binary file: the JSON chunk (padded with spaces) without the buffer's
    # address, then the buffer as the BIN chunk (padded with zeros).
    doc["buffers"] = [{"byteLength": len(buf)}]
    text = json.dumps(doc, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    data = bytes(buf) + b"\0" * (-len(buf) % 4)
    chunks = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(data), b"BIN\0") + data
    with open(glb_path, "wb") as f:
        f.write(struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks)


subprocess.run(["protoc", "--proto_path=proto", "--include_imports",
                "--descriptor_set_out=scripts/config/game.pb", "game.proto"], check=True)

os.makedirs("models", exist_ok=True)
figure_gltf("models/figure.gltf", "models/figure.glb")
if "--pack" in sys.argv:
    subprocess.run([sys.argv[sys.argv.index("--pack") + 1], "import", "models/figure.gltf", "--out", "scenes"], check=True)
    # The figure's own scene: the imported tree as it stands, playing its swing.
    with open("scenes/figure.prefab") as f:
        figure = json.load(f)["roots"][0]
    figure["transform"]["rotation"] = [0, 25, 0]
    roots = [
        {"name": "Main Camera", "tag": "MainCamera",
         "transform": {"position": [0.9, 1.55, -3.3], "rotation": [6, -14, 0]},
         "components": [{"type": "Camera", "fields": {
             "clearFlags": 1, "backgroundColor": [0.45, 0.62, 0.82, 1], "fieldOfView": 50,
             "nearClipPlane": 0.1, "farClipPlane": 100, "depth": 1}}]},
        {"name": "Sun", "transform": {"rotation": [40, -30, 0]},
         "components": [{"type": "Light", "fields": {"type": 0, "color": [1, 0.96, 0.88], "intensity": 1.1}}]},
        {"name": "Floor", "transform": {"position": [0, -0.05, 0], "scale": [8, 0.1, 8]},
         "components": [{"type": "MeshFilter", "fields": {"mesh": {"asset": "Cube"}}},
                        {"type": "MeshRenderer", "fields": {"material": {"asset": "materials/floor"}}}]},
        figure,
    ]
    def document(path, head, doc):
        with open(path, "w") as f:
            f.write(head)
            text = json.dumps(doc, indent=1)
            # Lists of numbers on one line each.
            f.write(re.sub(r"\[\s*([-0-9.e,\s]+?)\s*\]", lambda m: "[" + ", ".join(x.strip() for x in m.group(1).split(",")) + "]", text) + "\n")
    document("scenes/figure.torvo",
             "// The demo's character swinging its sword: the figure imported from models/figure.gltf\n"
             "// (written by make_assets.py --pack, with scenes/figure.prefab and scenes/figure/).\n"
             "// Run it with: torvo-player --scene demo/scenes/figure.torvo\n", {"roots": roots})

    # The figure with a weapon trail on its sword: the imported tree again, its blade's two points
    # drawing a ribbon, and the trails' test rig playing the swing in a loop with the trail on
    # from frame 3 to frame 19 of the clip (30 frames a second: the raise and the slash).
    with open("scenes/figure.prefab") as f:
        trail = json.load(f)["roots"][0]
    blade = "Hips/Spine/ArmR/HandR/Sword/"
    trail["components"].append(
        {"type": "WeaponTrailController", "fields": {
            "_animationClip": {"asset": "figure/Swing"}, "trailObjects": [{"object": "Trail"}],
            "triggerSets": [0], "triggerStarts": [3], "triggerEnds": [19]}})
    trail["children"].append(
        {"name": "Trail", "components": [
            {"type": "MeshRenderer", "fields": {"material": {"asset": "materials/trail"}}},
            {"type": "ProceduralSimpleNew", "fields": {
                "_innerPoint": {"object": blade + "SwordBase"}, "_outerPoint": {"object": blade + "SwordTip"},
                "_time": 0.35}}]})
    document("scenes/figure-trail.prefab",
             "// The demo's character (figure.prefab) with a weapon trail on its sword, sampled from its\n"
             "// swing; written by make_assets.py --pack.\n", {"roots": [trail]})

# A sphere one unit across (as the built-in Cube is) for the showcase's bright spheres: 32
# segments round, 16 rings, normals and texture coordinates; triangles wound as the imported
# meshes are, (b - a) x (c - a) pointing out.
def sphere_mesh(path, segments=32, rings=16):
    positions, normals, uv0, triangles = [], [], [], []
    for r in range(rings + 1):
        theta = math.pi * r / rings  # from the top down
        for s in range(segments + 1):
            phi = 2 * math.pi * s / segments
            n = (math.sin(theta) * math.cos(phi), math.cos(theta), math.sin(theta) * math.sin(phi))
            normals += [round(c, 4) for c in n]
            positions += [round(0.5 * c, 4) for c in n]
            uv0 += [round(s / segments, 4), round(1 - r / rings, 4)]
    for r in range(rings):
        for s in range(segments):
            a, b = r * (segments + 1) + s, (r + 1) * (segments + 1) + s
            if r > 0:
                triangles += [a, a + 1, b]
            if r < rings - 1:
                triangles += [a + 1, b + 1, b]
    with open(path, "w") as f:
        json.dump({"name": os.path.splitext(os.path.basename(path))[0], "positions": positions, "normals": normals,
                   "uv0": uv0, "submeshes": [triangles]}, f, separators=(",", ":"))
        f.write("\n")
os.makedirs("scenes/meshes", exist_ok=True)
sphere_mesh("scenes/meshes/sphere.mesh")
