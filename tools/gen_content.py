#!/usr/bin/env python3
"""Writes the shipped scenes and templates under content/ (items/ are hand-written).

The courses are long and regular, so they are described here as a list of pieces
(start, hammers, ice, fake tiles, barrels, ...) and laid out along +z; the output files
mostly list template placements. Run it after changing a course, then `partyrace check`:

    python3 tools/gen_content.py && build/src/app/partyrace check
"""
import json
import math
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")

CHARACTERS = [  # index: (name, locked) -- same order in carousel, rigs, shop
    ("Runner", False), ("Ninja", True), ("Robot", True), ("Chef", True),
    ("Astronaut", True), ("Pirate", False), ("Knight", False), ("Wizard", False),
]
BOT_SKINS = 10
BOT_NAMES = ["Toto", "Mila", "Bruno", "Kiki", "Pancho", "Lola", "Rayo", "Nube", "Chispa", "Gordo"]
COURSES = {}  # name -> pieces, filled below
PATH_WIDTH = 12.0
FALL_Y = -15.0
# The start of an online course, by height: the rigs wait below -100 (ONLINE_WAIT_Y) for the
# plane, which flies at PLANE_Y; a jump lands 15 below it, the automatic drop 15 above; both
# fall through the landing watch's band (60, 70) and past 31, where the deploy button shows,
# onto the landing field at 0, where the device opens by itself once the lobby is over.
PLANE_Y = 100.0
ONLINE_WAIT_Y = -105.0
ONLINE_FALL_Y = -110.0  # below the waiting floor, so nobody aboard counts as fallen
DEVICE_SINK = 10.0      # the open device sinks this many units a second
ONLINE_LOBBY = 20       # seconds
ONLINE_BOTS = 7         # bot rigs per online course: a room of one player fills up to 8
FLIGHT_AT = 17          # lobby seconds left when every peer starts the flight
# Everyone still aboard is dropped at one point: characters and fall devices are kept on
# layers that do not meet, so one player's device is not taken away by another's body, and
# characters falling and running through one another cost no contact tests (nothing in the
# game reacts to one character touching another).
CHARACTER_LAYER = 8
DEVICE_LAYER = 9


# --- small helpers -----------------------------------------------------------------------

def ref(i, comp=None):
    r = {"ref": i}
    if comp:
        r["component"] = comp
    return r


def action(i, comp, method, arg=None):
    a = {"ref": i, "component": comp, "method": method}
    if arg is not None:
        a["arg"] = arg
    return a


def _keys(o, **keys):
    """Adds the keys that are set, in order; poses rounded so files stay tidy."""
    for k, v in keys.items():
        if v is None or (k in ("components", "children", "overrides") and not v):
            continue
        o[k] = [round(x, 3) for x in v] if k in ("position", "rotation") else v
    return o


def obj(id_, name=None, pos=None, rot=None, tag=None, active=None, comps=None, children=None, layer=None,
        scale=None):
    return _keys({"id": id_}, name=name, tag=tag, layer=layer, active=active, position=pos, rotation=rot,
                 scale=scale, components=comps, children=children)


def inst(id_, template, pos=None, rot=None, name=None, overrides=None, children=None, active=None):
    return _keys({"id": id_, "template": template}, name=name, active=active, position=pos, rotation=rot,
                 overrides=overrides, children=children)


def box(size, trigger=False, center=None):
    c = {"type": "BoxCollider", "size": [round(v, 3) for v in size]}
    if trigger:
        c["isTrigger"] = True
    if center:
        c["center"] = center
    return c


def text(t=""):
    return {"type": "Text", "text": t}


def ui(anchor, offset, size, pivot=None, label=None, style=None, **extra):
    """Where a window puts a widget (UI units of a 1280 x 720 screen; see UiRect) and what
    it reads: `label` for a control or picture without a Text of its own."""
    r = {"type": "UiRect", "anchor": anchor, "offset": offset, "size": size}
    if pivot is not None:
        r["pivot"] = pivot
    if label is not None:
        r["label"] = label
    if style is not None:
        r["style"] = style
    r.update(extra)
    return r


def dump(path, doc):
    """One object per line where it fits, so files stay diffable and readable."""
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)

    def fmt(o, indent):
        s = json.dumps(o, ensure_ascii=False)
        if len(s) + indent <= 110 or not isinstance(o, (dict, list)):
            return s
        pad = " " * (indent + 2)
        if isinstance(o, list):
            return "[\n" + ",\n".join(pad + fmt(v, indent + 2) for v in o) + "\n" + " " * indent + "]"
        return "{\n" + ",\n".join(pad + json.dumps(k) + ": " + fmt(v, indent + 2) for k, v in o.items()) + \
            "\n" + " " * indent + "}"

    with open(full, "w", encoding="utf-8") as f:
        f.write(fmt(doc, 0) + "\n")


# --- templates ----------------------------------------------------------------------------

def skin_children(prefix, count, names=None):
    return [obj(f"{prefix}{i}", name=(names[i] if names else f"Skin{i}"), active=False,
                comps=[{"type": "Image", "sprite": f"skins/{(names[i] if names else str(i)).lower()}"}])
            for i in range(count)]


def character_root_components(is_bot):
    comps = [
        {"type": "Locomotion", "speed": 8.5 if not is_bot else 8.0, "acceleration": 40},
        {"type": "Health", "applyFallDamage": False},
        {"type": "Deslisarse", "character": ref("rig", "Locomotion"), "movimientoHielo": 0.02, "IsIA": is_bot},
    ]
    if not is_bot:  # bots take hammer hits through their route runner
        comps.insert(2, {"type": "LanzarPersonaje", "controllPersonaje": ref("rig", "Locomotion"), "tiempoEspera": 2})
    return comps


def player_rig():
    names = [n for n, _ in CHARACTERS]
    comps = [{"type": "NetworkView"}] + character_root_components(False) + [
        {"type": "JoystickInput"},
        {"type": "Respawn", "online": False},
        {"type": "GanarPuntos"},
        {"type": "PuntosMonedas"},
        {"type": "PlayerNameLabel", "label": ref("nombre", "TextMesh")},
        {"type": "CharacterSelecingameOffline", "skins": [ref(f"skin{i}") for i in range(len(names))]},
    ]
    return {"objects": [obj("rig", name="Player", tag="Player", comps=comps, children=[
        obj("body", name="Body", children=[
            obj("hitbox", name="Hitbox", tag="Player",
                comps=[{"type": "CapsuleCollider", "isTrigger": True, "radius": 0.45, "height": 1.8,
                        "center": [0, 0.9, 0]}])]),
        obj("nombre", name="nombre", pos=[0, 2.3, 0], comps=[{"type": "TextMesh"}]),
        obj("skins", name="Skins", children=skin_children("skin", len(names), names)),
    ])]}


def fall_device():
    """The rig's fall device: inactive until deployed; its trigger, hanging under the feet,
    removes it on the first touch of anything but the red zone and the launch zone."""
    return [
        obj("device", name="DispositivoCaida", active=False,
            comps=[{"type": "MoverDispositivo", "cambioCaida": DEVICE_SINK, "DispositivoCaida": ref("rig")}],
            children=[obj("cube", name="Cubo", pos=[0, -0.4, 0], layer=DEVICE_LAYER, comps=[
                box([1.6, 0.8, 1.6], trigger=True), {"type": "EliminarCubo", "cube": ref("device")}])]),
        obj("pack", name="Mochila", pos=[0, 1.2, -0.35], comps=[{"type": "Image", "sprite": "props/backpack"}]),
    ]


def online_player_rig():
    """The networked rig each peer creates for its player on an online course. It starts
    invincible and without fall damage until the landing protection sees it at rest, and
    carries the fall device that opens on the way down from the plane."""
    names = [n for n, _ in CHARACTERS]
    view = ref("rig", "NetworkView")
    comps = [{"type": "NetworkView"}] + character_root_components(False) + [
        {"type": "JoystickInput"},
        {"type": "NetworkCharacter"},
        {"type": "Respawn", "online": True},
        {"type": "GanarPuntos"},
        {"type": "PuntosMonedas"},
        {"type": "QuitarInvencible"},
        {"type": "SelecCharacterInGame", "Characters": [ref(f"skin{i}") for i in range(len(names))], "player": view},
        {"type": "ActivarDispositivoCaida", "DispositivoCaida": ref("device"), "esteEliminar": ref("pack"),
         "viewJugador": view},
    ]
    for c in comps:
        if c["type"] == "Health":
            c["invincible"] = True
    return {"objects": [obj("rig", name="Player", tag="Player", comps=comps, children=[
        obj("body", name="Body", children=[
            obj("hitbox", name="Hitbox", tag="Player", layer=CHARACTER_LAYER,
                comps=[{"type": "CapsuleCollider", "isTrigger": True, "radius": 0.45, "height": 1.8,
                        "center": [0, 0.9, 0]}])]),
        obj("nombre", name="nombre", pos=[0, 2.3, 0], comps=[
            {"type": "TextMesh"},
            {"type": "NombreCamara", "nombreText": ref("nombre"), "pv": view}]),
        obj("skins", name="Skins", children=skin_children("skin", len(names), names)),
    ] + fall_device())]}


def bot_rig():
    comps = character_root_components(True) + [
        {"type": "NavAgent", "speed": 8, "angularSpeed": 240, "acceleration": 30, "radius": 0.5,
         "stoppingDistance": 0.3},
        {"type": "SkinsIA", "IdBot": 0, "skinsIa": [ref(f"skin{i}") for i in range(BOT_SKINS)],
         "nombreIA": ref("nombre", "TextMesh")},
        {"type": "SpawnBot", "Ia": ref("rig")},
        {"type": "IARun", "speed": 8, "angularSpeed": 240, "arriveDistance": 1.5,
         "RutaA": {"var": "RutaA"}, "tiempoRagdoll": {"var": "tiempoRagdoll"},
         "agent": ref("rig", "NavAgent"), "scSpawnBot": ref("rig", "SpawnBot"), "scskin": ref("rig", "SkinsIA")},
        {"type": "BehaviorTree", "task": ref("rig", "IARun"), "variables": {"tiempoRagdoll": 2, "RutaA": []}},
    ]
    return {"objects": [obj("rig", name="Bot", comps=comps, children=[
        obj("body", name="Body", children=[
            obj("hitbox", name="Hitbox",
                comps=[{"type": "CapsuleCollider", "isTrigger": True, "radius": 0.45, "height": 1.8,
                        "center": [0, 0.9, 0]}])]),
        obj("nombre", name="nombre", pos=[0, 2.3, 0], comps=[{"type": "TextMesh"}]),
        obj("skins", name="Skins", children=skin_children("skin", BOT_SKINS)),
    ])]}


def online_bot_rig():
    """A bot of an online room: the offline bot with a network view, so the room's master owns
    it, streams its pose and route, and enters it into the race. It waits inactive until then."""
    rig = bot_rig()
    root = rig["objects"][0]
    root["name"] = "BotOnline"
    root["active"] = False
    root["components"] = [{"type": "NetworkView"}] + root["components"] + [
        {"type": "NetworkCharacter"}, {"type": "NetworkBot"}]
    return rig


def route_points(c, finish_z, y):
    """A bot route: 0-2 the alternative first targets past the gate, 3-17 along the course,
    18-20 past the finish line."""
    route = []
    for x in (-3, 0, 3):
        route.append((x, 0.0, 16.0))
    mid_start, mid_end = 22.0, finish_z - 2.0
    for k in range(15):
        z = mid_start + (mid_end - mid_start) * k / 14
        route.append(((-2, 2, 0)[k % 3], c.height_at(z), z))
    for x in (-3, 0, 3):
        route.append((x, y, finish_z + 12))
    return obj("route", name="Route", children=[obj(f"wp{i}", name=f"Waypoint{i}", pos=[x, yy, z])
                                                for i, (x, yy, z) in enumerate(route)])


def suelo(c):
    """Below the course: where a bot counts as fallen."""
    length = c.z
    return obj("suelo", name="Suelo", tag="Suelo", pos=[0, FALL_Y + 5, length / 2],
               comps=[box([200, 4, length + 200], trigger=True)])


def bot_overrides(b, c, clock=None):
    comps = {"SkinsIA": {"IdBot": b}, "SpawnBot": {"pointSpawns": [ref(r) for r in c.respawn_ids]}}
    if clock:
        comps["IARun"] = {"scTime": clock}
    comps["BehaviorTree"] = {"variables": {"tiempoRagdoll": 2, "RutaA": [ref(f"wp{k}") for k in range(21)]}}
    return {"rig": {"name": f"Bot{b}", "components": comps}}


def podium_character(is_bot):
    """A standing figure for the podium: the same rig shape, without race components."""
    kids = [obj("body", name="Body", children=[
                obj("hitbox", name="Hitbox", comps=[{"type": "CapsuleCollider", "isTrigger": True, "radius": 0.45,
                                                     "height": 1.8, "center": [0, 0.9, 0]}])]),
            obj("nombre", name="nombre", pos=[0, 2.3, 0], comps=[{"type": "TextMesh"}])]
    if is_bot:
        kids = skin_children("skin", BOT_SKINS) + kids  # skins first: the podium activates child s
    return {"objects": [obj("rig", name="PodiumBot" if is_bot else "PodiumPlayer",
                            comps=[{"type": "Locomotion"}], children=kids)]}


def hammer():
    # The arm swings about z between 30 and 150 degrees; the head hangs 7 m below the pivot
    # at 90. A hit pushes along x away from the side the head comes from, and up.
    return {"objects": [obj("pivot", name="Hammer", children=[
        obj("arm", name="Arm", rot=[0, 0, 90],
            comps=[{"type": "Rigidbody", "isKinematic": True},
                   {"type": "Oscillator", "axis": [0, 0, 1], "amplitude": 60, "period": 3, "phase": 0}],
            children=[obj("head", name="Head", tag="MazoGolpe", pos=[-7, 0, 0],
                          comps=[box([2, 2, 2.4], trigger=True), {"type": "SeleccionarPosiciones", "x": True,
                                                                   "y": True, "z": False}])])])]}


def fake_tile():
    return {"objects": [obj("tile", name="FakeTile", comps=[
        box([3, 0.5, 3], center=[0, -0.25, 0]),
        box([3, 1.0, 3], trigger=True, center=[0, 0.5, 0]),
        {"type": "FloordFalse", "champipropio": ref("visual"), "delay": 2},
    ], children=[obj("visual", name="Visual", comps=[{"type": "Image", "sprite": "tiles/fake"}])])]}


def coin_slot():
    return {"objects": [obj("slot", name="CoinSlot", children=[
        obj("coin", name="Coin", pos=[0, 1, 0], comps=[
            {"type": "SphereCollider", "isTrigger": True, "radius": 0.6},
            {"type": "ObtenerMonedas"}])])]}


def checkpoint():
    return {"objects": [obj("cp", name="0", tag="CheckPoint", comps=[box([PATH_WIDTH, 4, 1], trigger=True,
                                                                      center=[0, 2, 0])])]}


def barrel(radius):
    return {"objects": [obj("barrel", name="Barril", tag="Obstaculo", comps=[
        {"type": "NetworkView"},
        {"type": "Rigidbody", "mass": 20, "useGravity": True},
        {"type": "SphereCollider", "radius": radius}])]}


# The race's screen, the same offline and online: clock at the top, coins and players
# alive in the corners, the arrival table on the right, the result in the middle, the
# on-screen stick at the bottom left.
HUD_CLOCK = ui([0.5, 0], [0, 16], [200, 76], [0.5, 0], "TIME", "hud")
HUD_COINS = ui([0, 0], [24, 16], [170, 76], [0, 0], "COINS", "hud")
HUD_ALIVE = ui([0, 0], [210, 16], [170, 76], [0, 0], "ALIVE", "hud")
HUD_TABLE = ui([1, 0], [-24, 84], [260, 300], [1, 0], "ARRIVALS", "panel")
RESULT_PANEL = ui([0.5, 0.5], [0, 0], [520, 300])
PLACE_BOX = ui([0.5, 0], [0, 70], [200, 110], [0.5, 0])
PLACE_TEXT = ui([0.5, 0.5], [0, 0], [200, 110], style="ordinal")
STICK = ui([0, 1], [40, -40], [200, 200], [0, 1], "MOVE", "stick")


def RESULT_BUTTON(label):
    return ui([0.5, 1], [0, -24], [260, 64], [0.5, 1], label, "primary")


def course_ui():
    """The course's screen: clock, coin counter, arrival table and the result panel."""
    return {"objects": [obj("canvas", name="Canvas", layer=5, children=[
        obj("clockText", name="Clock", comps=[text("0:00"), HUD_CLOCK]),
        obj("coinText", name="Coins", comps=[text("0"), HUD_COINS]),
        obj("options", name="OptionsClose", comps=[{"type": "Button"}, ui([1, 0], [-24, 24], [120, 44], [1, 0],
                                                                          "Options", "small")]),
        obj("table", name="ArrivalTable", active=False, comps=[HUD_TABLE]),
        obj("result", name="ResultPanel", active=False, comps=[{"type": "CambioScene"}, {"type": "LeaveRoomOffline"},
                                                                RESULT_PANEL],
            children=[
                obj("winner", name="Winner", active=False, comps=[ui([0, 0], [0, 0], [520, 300], [0, 0],
                                                                     "QUALIFIED!", "banner")], children=[
                    obj("placeBox", name="PlaceBox", active=False, comps=[PLACE_BOX], children=[
                        obj("placeText", name="Place", comps=[text(""), PLACE_TEXT])]),
                    obj("continue", name="Continue", comps=[{"type": "Button", "onClick": [
                        action("result", "CambioScene", "CambiarScena")]}, RESULT_BUTTON("Continue")]),
                ]),
                obj("loser", name="Loser", active=False, comps=[ui([0, 0], [0, 0], [520, 300], [0, 0],
                                                                   "ELIMINATED", "banner")], children=[
                    obj("loserText", name="Message", active=False, comps=[
                        text("Eliminated"), ui([0.5, 0.5], [0, 0], [440, 48], style="small")]),
                    obj("leave", name="Leave", comps=[{"type": "Button", "onClick": [
                        action("result", "LeaveRoomOffline", "cambiarScena")]}, RESULT_BUTTON("Leave")]),
                ]),
            ]),
        obj("joystick", name="VirtualControls", comps=[{"type": "VirtualJoystick"}, STICK]),
    ])]}


def online_course_ui():
    """An online course's screen: clock, coins, players alive, arrival table, the result
    panel (place, race over, leave), the launch button, the fall device's deploy group and
    the on-screen controls, whose children from the second on the flight hides."""
    return {"objects": [obj("canvas", name="Canvas", layer=5, children=[
        obj("clockText", name="Clock", comps=[text("0:00"), HUD_CLOCK]),
        obj("coinText", name="Coins", comps=[text("0"), HUD_COINS]),
        obj("aliveText", name="Alive", comps=[text("0/0"), HUD_ALIVE]),
        obj("table", name="ArrivalTable", active=False, comps=[HUD_TABLE]),
        obj("result", name="ResultPanel", active=False, comps=[ui([0.5, 0.5], [0, 0], [520, 300], label="RESULT",
                                                                   style="banner")], children=[
            obj("placeBox", name="PlaceBox", active=False, comps=[PLACE_BOX],
                children=[obj("placeText", name="Place", comps=[text(""), PLACE_TEXT])]),
            obj("raceOver", name="RaceOver", active=False, comps=[
                text("Race over"), ui([0.5, 0], [0, 80], [440, 80], [0.5, 0], style="title")]),
            obj("leave", name="Leave", comps=[{"type": "SalirDeSala"}, {"type": "Button", "onClick": [
                action("leave", "SalirDeSala", "Salir")]}, RESULT_BUTTON("Leave")]),
        ]),
        obj("launch", name="Lanzar", comps=[{"type": "Button"}, ui([1, 1], [-40, -40], [220, 96], [1, 1], "JUMP!",
                                                                    "primary", key="Space")]),
        obj("deploy", name="Despliegue", tag="Despliegue", children=[
            obj("deployButton", name="Desplegar", active=False, comps=[{"type": "Button"}, ui(
                [1, 1], [-40, -40], [220, 96], [1, 1], "OPEN GLIDER", "primary", key="Space")]),
            obj("deviceStick", name="ControlDispositivo", tag="DispoditivoControllerJoystick", active=False,
                comps=[{"type": "VirtualJoystick"}, ui([0, 1], [40, -40], [200, 200], [0, 1], "STEER", "stick")]),
        ]),
        obj("joystick", name="VirtualControls", tag="GameController", comps=[{"type": "VirtualJoystick"}],
            children=[
                obj("menuButton", name="Menu", comps=[{"type": "Image", "sprite": "ui/menu"},
                                                      ui([1, 0], [-24, 24], [120, 44], [1, 0], "Menu", "small")]),
                obj("stick", name="Stick", comps=[{"type": "Image", "sprite": "ui/stick"}, STICK]),
                obj("jump", name="Jump", comps=[{"type": "Image", "sprite": "ui/jump"}, ui(
                    [1, 1], [-40, -40], [140, 96], [1, 1], "RUN", "hidden")]),
            ]),
    ])]}


# --- courses ------------------------------------------------------------------------------

TILE_RUN_UP = 12.0  # metres of solid floor before fake tiles where a checkpoint brings characters back


class Course:
    """Lays pieces out along +z and collects what the course-wide components need."""

    def __init__(self, name):
        self.name = name
        self.z = 0.0
        self.objects = []
        self.checkpoints = []  # (number, z)
        self.respawn_ids = []
        self.coin_ids = []
        self.obstacle_ids = []
        self.n = 0
        self.y = 0.0
        self.levels = []  # (z0, z1, y0, y1): the floor height along the course

    def uid(self, base):
        self.n += 1
        return f"{base}{self.n}"

    def height_at(self, z):
        for z0, z1, y0, y1 in self.levels:
            if z0 <= z <= z1:
                return y0 + (y1 - y0) * (z - z0) / max(z1 - z0, 1e-6)
        return self.y

    def floor(self, length, y=None, width=PATH_WIDTH, x=0.0, rail=1.0):
        y = self.y if y is None else y
        self.levels.append((self.z, self.z + length, y, y))
        i = self.uid("floor")
        self.objects.append(obj(i, name="Floor", pos=[x, y - 0.5, self.z + length / 2],
                                comps=[box([width, 1, length])]))
        # Rails keep characters on the path; high ones where hammers throw them about.
        for side in (-1, 1):
            self.objects.append(obj(self.uid("rail"), name="Rail" if rail <= 1 else "Wall",
                                    pos=[x + side * (width / 2 + 0.25), y + rail / 2, self.z + length / 2],
                                    comps=[box([0.5, rail, length])]))
        self.z += length

    def coin(self, x, dz):
        i = self.uid("coinslot")
        self.coin_ids.append(i)
        return i, [x, 0, self.z + dz]

    def checkpoint(self, before_tiles=False):
        k = len(self.checkpoints) + 1
        i = f"cp{k}"
        self.objects.append(inst(i, "Checkpoint", pos=[0, self.y, self.z], name=str(k)))
        self.checkpoints.append((k, self.z))
        r = f"respawn{k}"
        # Never on fake tiles, nor just before them: tiles give way 2 s after a touch and are
        # back 1 s later, so a character that falls through one, comes back a few metres before
        # and runs on reaches the hole its own touch made, again and again. From 12 m back the
        # run and the fall outlast the hole.
        dz = -TILE_RUN_UP if before_tiles else 3
        self.objects.append(obj(r, name=f"Respawn{k}", pos=[0, self.height_at(self.z + dz) + 0.2, self.z + dz]))
        self.respawn_ids.append(r)

    # pieces

    def start(self):
        self.objects.append(obj("respawn0", name="Respawn0", pos=[0, 0.2, 4]))
        self.respawn_ids.append("respawn0")
        self.floor(24)
        # The start gate holds everyone until the lobby countdown ends.
        self.objects.append(obj("gate", name="StartGate", pos=[0, 1.5, 12], comps=[box([PATH_WIDTH, 3, 0.5]),
                                                                                    {"type": "NavMeshModifier"}]))
        self.objects.append(obj("goalSign", name="GoalSign", pos=[0, 4, 12.5]))
        for x in (-4, 0, 4):
            cid, p = self.coin(x, -6)
            self.coin_pos(cid, p)

    def coin_pos(self, cid, p):
        self.objects.append(inst(cid, "CoinSlot", pos=p))

    def flat(self, length, coins=2):
        start = self.z
        self.floor(length)
        for k in range(coins):
            x = (-3, 3, 0)[k % 3]
            self.coin_pos(*self.coin_xyz(x, start + (k + 1) * length / (coins + 1)))

    def coin_xyz(self, x, z):
        i = self.uid("coinslot")
        self.coin_ids.append(i)
        return i, [x, self.height_at(z), z]

    def hammers(self, count, spacing=9.0):
        start = self.z
        length = count * spacing + 6
        self.floor(length, rail=5.0)
        for k in range(count):
            z = start + 6 + k * spacing
            self.objects.append(inst(self.uid("hammer"), "Hammer", pos=[0, self.y + 8, z],
                                     overrides={"arm": {"components": {"Oscillator": {"phase": (k * 0.37) % 1}}}}))
        self.coin_pos(*self.coin_xyz(-4, start + length / 2))

    def ice(self, length):
        start = self.z
        self.floor(length)
        self.objects.append(obj(self.uid("ice"), name="Ice", tag="friccion", pos=[0, self.y + 1, start + length / 2],
                                comps=[box([PATH_WIDTH, 2, length], trigger=True)]))
        # A second zone over the middle: leaving the first one inside it keeps the ice on.
        self.objects.append(obj(self.uid("ice"), name="Ice", tag="friccion", pos=[0, self.y + 1, start + length / 2],
                                comps=[box([PATH_WIDTH / 2, 2, length / 2], trigger=True)]))
        self.coin_pos(*self.coin_xyz(3, start + length / 3))
        self.coin_pos(*self.coin_xyz(-3, start + 2 * length / 3))

    def tiles(self, rows, cols=4):
        start = self.z
        size = 3.0
        for r in range(rows):
            for c in range(cols):
                x = (c - (cols - 1) / 2) * size
                self.objects.append(inst(self.uid("tile"), "FakeTile", pos=[x, self.y, start + r * size + size / 2]))
        self.levels.append((start, start + rows * size, self.y, self.y))
        self.z += rows * size
        self.coin_pos(*self.coin_xyz(0, start + rows * size / 2))

    def ramp_barrels(self, length, rise, period):
        """An uphill stretch; barrels are spawned at the top and roll down at the runners."""
        start = self.z
        base = self.y
        angle = math.degrees(math.atan2(rise, length))
        run = math.hypot(length, rise)
        self.objects.append(obj(self.uid("ramp"), name="Ramp", pos=[0, base + rise / 2 - 0.5, start + length / 2],
                                rot=[-angle, 0, 0], comps=[box([PATH_WIDTH, 1, run + 0.4])]))
        for side in (-1, 1):
            self.objects.append(obj(self.uid("rail"), name="Rail", pos=[side * (PATH_WIDTH / 2 + 0.25), base + rise / 2 + 0.5,
                                                                          start + length / 2],
                                    rot=[-angle, 0, 0], comps=[box([0.5, 1, run + 0.4])]))
        self.levels.append((start, start + length, base, base + rise))
        self.z += length
        top = self.z
        self.y = base + rise
        self.floor(8)
        # Markers whose names are the obstacle templates and whose poses are where they appear:
        # high on the slope, so what appears there rolls down at the runners.
        for k, x in enumerate((-3.0, 0.0, 3.0)):
            i = self.uid("spawn")
            z = top - 4
            self.objects.append(obj(i, name=("Barril" if k != 1 else "BarrilGrande"),
                                    pos=[x, self.height_at(z) + 2, z]))
            self.obstacle_ids.append(i)
        self.objects.append(obj("spawner", name="ObstacleSpawner", comps=[
            {"type": "NetworkView"},
            {"type": "ManagerObstaculos", "obstaculos": [ref(i) for i in self.obstacle_ids], "tiempo": period,
             "pisoFinal": ref("fallLimit")}]))
        # Removal zone at the foot of the ramp (characters pass it untouched).
        self.objects.append(obj(self.uid("removal"), name="RemovalZone", pos=[0, base + 1.5, start - 3],
                                comps=[box([PATH_WIDTH + 2, 5, 2], trigger=True), {"type": "MovimientoObstaculos"}]))
        self.coin_pos(*self.coin_xyz(0, start + length / 2))


def lay_out(c, pieces):
    """The course's pieces in order, a checkpoint after each hazard."""
    for n, p in enumerate(pieces):
        kind, args = p[0], p[1:]
        getattr(c, kind)(*args)
        if kind in ("hammers", "ice", "tiles", "ramp_barrels"):
            c.checkpoint(before_tiles=n + 1 < len(pieces) and pieces[n + 1][0] == "tiles")


def add_coins(objects):
    """Gathers the course's coin slots under one holder with the coin manager."""
    slots = [o for o in objects if o.get("template") == "CoinSlot"]
    for o in slots:
        objects.remove(o)
    objects.append(obj("coins", name="Monedas", children=[
        dict(o, overrides={"coin": {"components": {"ObtenerMonedas": {
            "manager": ref("coinManager", "ManagerMonedas"), "canMonedas": ref("ui/coinText", "Text")}}}})
        for o in slots]))
    objects.append(obj("coinManager", name="CoinManager", comps=[{
        "type": "ManagerMonedas", "CanMonedasPartida": 7, "monedaContenedor": ref("coins")}]))


def build_course(name, pieces, minutes=0, seconds=5):
    c = Course(name)
    c.start()
    lay_out(c, pieces)
    # Finish: the line, then room to run on where the route's last targets lie.
    y = c.y
    finish_z = c.z + 6
    c.floor(30)
    objects = c.objects
    objects.append(obj("finish", name="Finish", tag="winner", pos=[0, y, finish_z],
                       comps=[box([PATH_WIDTH, 4, 1], trigger=True, center=[0, 2, 0]),
                              {"type": "Contador", "scManagerWinnerOffline": ref("manager", "ManagerWinnerOffline"),
                               "posiciones": ref("tablePositions", "PositionsTable"), "online": False}]))

    objects.append(route_points(c, finish_z, y))

    # Clock, screen, result manager, arrival table.
    objects.append(inst("ui", "CourseUI"))
    objects.append(obj("clock", name="Clock", comps=[{
        "type": "TimePlayOfline", "minutos": minutes, "segundos": seconds,
        "timeActual": ref("ui/clockText", "Text"), "obstaculoInicial": ref("gate"), "Objetivo": ref("goalSign")}]))
    objects.append(obj("tablePositions", name="PositionsTable", comps=[{
        "type": "PositionsTable", "panelPositionsTable": ref("ui/table"), "fontaux": "fonts/round"}]))
    objects.append(obj("manager", name="ManagerObjects", comps=[{
        "type": "ManagerWinnerOffline", "panelGanador": ref("ui/result"), "winnerPanel": ref("ui/winner"),
        "loserPanel": ref("ui/loser"), "textWinner": ref("ui/placeText"), "textLoser": ref("ui/loserText"),
        "time": ref("clock", "TimePlayOfline"), "salidaX": ref("ui/options")}]))
    objects.append(obj("name", name="CourseName", comps=[{"type": "NameLvl", "Namelvl": name}]))

    add_coins(objects)

    # Player and respawn.
    objects.append(inst("player", "PlayerRig", pos=[0, 0.1, 4]))
    objects.append(obj("fallLimit", name="FallLimit", pos=[0, FALL_Y, 0]))
    objects.append(obj("respawnFacing", name="RespawnFacing"))
    objects.append(obj("respawner", name="Respawner", comps=[{
        "type": "ManagerReaparecer", "respawns": [ref(r) for r in c.respawn_ids], "jugador": ref("player"),
        "pisoFinal": ref("fallLimit"), "direccionRespawn": ref("respawnFacing")}]))
    objects.append(suelo(c))

    # Bots.
    bot_ids = []
    for b in range(6):
        i = f"bot{b}"
        bot_ids.append(i)
        objects.append(inst(i, "BotRig", pos=[-5 + 2 * b, 0.1, 2 + (b % 2) * 2],
                            overrides=bot_overrides(b, c, ref("clock", "TimePlayOfline"))))
    objects.append(obj("bots", name="ManagerBots", comps=[{"type": "ManagerBots",
                                                             "bots": [ref(i) for i in bot_ids]}]))
    objects.append(obj("navSettings", name="NavMeshSettings", comps=[{"type": "NavMeshSettings"}]))
    objects.append(obj("camera", name="Main Camera", pos=[0, 8, -10], comps=[{"type": "Camera", "isMain": True},
                                                                           {"type": "AudioListener"}]))
    dump(f"scenes/{name}.json", {"objects": objects})
    return c


def flight(centre_z):
    """The start of an online course: the plane with its view, body, cameras and script, the
    map centre over the landing field, the launch zone, the red zone the falling characters
    pass through, and the landing field itself (its top trigger takes the device away)."""
    centre = [0, PLANE_Y, centre_z]
    return [
        obj("centerMap", name="CentroMapa", pos=centre),
        obj("launchZone", name="ZonaLanzamiento", tag="ZonaLanzamiento", pos=centre,
            comps=[box([30, 20, 30], trigger=True)]),
        # A layer of the sky that the opened devices sink through untouched.
        obj("redZone", name="ZonaRoja", tag="ZonaRoja", pos=[0, 34, centre_z], comps=[box([60, 2, 60], trigger=True)]),
        obj("field", name="Aterrizaje", pos=[0, -0.5, centre_z], comps=[box([44, 1, 44])]),
        # Just under the field's surface: the device hanging below the feet reaches it as the
        # character comes down, while a character standing on the field stays clear of it.
        obj("fieldTop", name="Pista", pos=[0, -0.35, centre_z], comps=[box([44, 0.5, 44], trigger=True)]),
        obj("camAvion", name="CamaraAvion", pos=[0, PLANE_Y + 40, centre_z - 40], comps=[{"type": "Camera"}]),
        # It waits above the launch zone; the master brings it down to the centre's height.
        obj("plane", name="Avion", pos=[0, PLANE_Y + 40, centre_z], comps=[
            {"type": "NetworkView"},
            {"type": "Rigidbody", "mass": 50, "useGravity": False},
            box([4, 2, 8]),
            {"type": "AvionScript", "plane": ref("plane"), "centerMap": ref("centerMap"), "distance": 75, "speed": 15,
             "camAvion": ref("camAvion"), "camPricipal": ref("camera"), "MobilControl": ref("ui/joystick"),
             "buttonLaunch": ref("ui/launch"), "esteObjeto": ref("planeModel")}],
            children=[obj("planeModel", name="Modelo", comps=[{"type": "Image", "sprite": "props/plane"}])]),
        # Every peer starts its flight when the shared clock shows FLIGHT_AT lobby seconds left.
        obj("flightStart", name="InicioVuelo", comps=[{"type": "InicioVuelo", "avion": ref("plane", "AvionScript"),
                                                       "reloj": ref("clock", "TimePlay"), "segundosLobby": FLIGHT_AT}]),
        # Where the rigs wait for the plane, well away from the course.
        obj("hangar", name="Hangar", pos=[0, ONLINE_WAIT_Y - 0.5, -300], comps=[box([30, 1, 10])]),
        obj("playerSpawner", name="SpawnJugadores", pos=[-7, ONLINE_WAIT_Y + 0.1, -300],
            comps=[{"type": "NetworkCharacterSpawner", "playerTemplate": "PlayerRigOnline", "spacing": 2}]),
    ]


def build_online_course(name, pieces):
    """A course for a room: every peer runs it; the room's master runs the clock, the plane,
    the obstacles and the coins. It begins with the flight over the landing field."""
    c = Course(name)
    c.start()
    lay_out(c, pieces)
    y = c.y
    finish_z = c.z + 6
    c.floor(30)
    objects = c.objects
    objects.append(obj("finish", name="Finish", tag="winner", pos=[0, y, finish_z],
                       comps=[box([PATH_WIDTH, 4, 1], trigger=True, center=[0, 2, 0]),
                              {"type": "Contador", "scManagerWinner": ref("manager", "ManagerWinner"),
                               "posiciones": ref("tablePositions", "PositionsTable"), "online": True}]))
    objects += flight(-16)

    objects.append(inst("ui", "OnlineCourseUI", overrides={
        "launch": {"components": {"Button": {"onClick": [action("plane", "AvionScript", "Lanzar")]}}},
        "leave": {"components": {"Button": {"onClick": [action("manager", "ManagerWinner", "CerrarUltimos"),
                                                        action("ui/leave", "SalirDeSala", "Salir")]}}}}))
    objects.append(obj("clock", name="Reloj", tag="Timer", comps=[
        {"type": "NetworkView"},
        {"type": "TimePlay", "minutos": 0, "segundos": ONLINE_LOBBY, "timeActual": ref("ui/clockText", "Text"),
         "obstaculoInicial": ref("gate"), "Objetivo": ref("goalSign")}]))
    objects.append(obj("tablePositions", name="PositionsTable", comps=[{
        "type": "PositionsTable", "panelPositionsTable": ref("ui/table"), "fontaux": "fonts/round"}]))
    objects.append(obj("manager", name="ManagerObjetos", comps=[
        {"type": "NetworkView"},
        {"type": "ManagerWinner", "panelGanador": ref("ui/result"), "textWinner": ref("ui/placeText"),
         "textLoser": ref("ui/raceOver"), "winPuntaje": 100, "time": ref("clock", "TimePlay")},
        {"type": "LeaveRoom"}]))
    objects.append(obj("alive", name="JugadoresVivos", comps=[{
        "type": "ControllerWiner", "cantJugadoresVivos": ref("ui/aliveText", "Text"), "timer": ref("clock", "TimePlay")}]))
    objects.append(obj("name", name="CourseName", comps=[{"type": "NameLvl", "Namelvl": name}]))
    add_coins(objects)

    objects.append(obj("fallLimit", name="FallLimit", pos=[0, ONLINE_FALL_Y, 0]))
    objects.append(obj("respawner", name="Respawner", comps=[{
        "type": "Reaparecer", "respawns": [ref(r) for r in c.respawn_ids], "pisoFinal": ref("fallLimit"),
        "Activo": True}]))

    # The room's bots: they wait inactive on the landing field, in front of where the players
    # come down, until the master enters them as the race starts.
    objects.append(route_points(c, finish_z, y))
    objects.append(suelo(c))
    bot_ids = []
    for b in range(ONLINE_BOTS):
        i = f"bot{b}"
        bot_ids.append(i)
        objects.append(inst(i, "BotRigOnline", pos=[-9 + 3 * b, 0.1, -6], overrides=bot_overrides(b, c)))
    objects.append(obj("bots", name="ManagerBots", comps=[{
        "type": "ManagerBotsOnline", "bots": [ref(i) for i in bot_ids], "nombresIA": BOT_NAMES,
        "time": ref("clock", "TimePlay")}]))
    objects.append(obj("navSettings", name="NavMeshSettings", comps=[{"type": "NavMeshSettings"}]))
    objects.append(obj("physics", name="PhysicsSettings", comps=[{
        "type": "PhysicsSettings", "ignoreLayerPairs": [CHARACTER_LAYER, DEVICE_LAYER, DEVICE_LAYER, DEVICE_LAYER,
                                                 CHARACTER_LAYER, CHARACTER_LAYER]}]))
    objects.append(obj("camera", name="Main Camera", pos=[0, 8, -30], comps=[{"type": "Camera", "isMain": True},
                                                                           {"type": "AudioListener"}]))
    dump(f"scenes/{name}.json", {"objects": objects})
    return c


# --- menu scenes --------------------------------------------------------------------------

def home_scene(courses):
    chars = [obj(f"char{i}", name=n, tag=("Locked" if locked else "Untagged"),
                 comps=[{"type": "Image", "sprite": f"characters/{n.lower()}"}])
             for i, (n, locked) in enumerate(CHARACTERS)]
    objects = [
        obj("record", name="CambioScena", comps=[{
            "type": "SeleccionDeScena", "seleccionSceneOnline": ["DemoRoom"] + [f"DemoRoom {k}" for k in range(2, 7)],
            "seleccionScenaOffline": courses, "numSkinIA": [0, 1, 2, 3, 4, 5], "nombresIA": BOT_NAMES}]),
        # The home screen: the player's card at the top left, the character turning in the
        # middle between its arrows, play and shop at the bottom right, online at the right.
        obj("canvas", name="Canvas", layer=5, children=[
            obj("title", name="Title", comps=[text("PARTY RACE"), ui([0.5, 0], [0, 20], [520, 80], [0.5, 0],
                                                                   style="title")]),
            obj("profile", name="Profile", comps=[{
                "type": "DatosLocales", "scoreText": ref("score", "Text"), "NamePlayerText": ref("playerName", "Text"),
                "CoinsCounter": ref("coinsCounter", "Text"), "nameEntry": ref("nameInput", "InputField")},
                ui([0, 0], [24, 24], [320, 176], [0, 0], style="panel")],
                children=[obj("score", name="Score", comps=[text(), ui([0, 0], [16, 120], [288, 44], [0, 0], "POINTS",
                                                                       "hud")]),
                          obj("playerName", name="Name", comps=[text(), ui([0, 0], [16, 16], [288, 44], [0, 0], "PLAYER",
                                                                           "hud")]),
                          obj("coinsCounter", name="Coins", comps=[text(), ui([0, 0], [16, 68], [288, 44], [0, 0],
                                                                             "COINS", "hud")])]),
            obj("nameEntry", name="NameEntry", comps=[ui([0, 0], [24, 212], [320, 56], [0, 0])], children=[
                obj("nameInput", name="Input", comps=[{"type": "InputField", "onEndEdit": [
                    action("profile", "DatosLocales", "saveName")]}, ui([0, 0.5], [0, 0], [220, 48], [0, 0.5],
                                                                        "Your name")]),
                obj("saveName", name="Save", comps=[{"type": "Button", "onClick": [
                    action("profile", "DatosLocales", "saveName")]}, ui([1, 0.5], [0, 0], [88, 48], [1, 0.5],
                                                                        "Save")])]),
            obj("menu", name="Menu", comps=[ui([1, 1], [-24, -24], [340, 144], [1, 1])], children=[
                # Through CambioScene, which finds the record by name: after a match the record
                # that survives is not this scene's own copy.
                obj("play", name="PlayOffline", comps=[{"type": "CambioScene"}, {"type": "Button", "onClick": [
                    action("play", "CambioScene", "CambiarScena")]}, ui([0, 1], [0, 0], [340, 80], [0, 1], "PLAY",
                                                                         "primary")]),
                obj("shopButton", name="Shop", comps=[{"type": "Button", "onClick": [
                    action("loader", "SceneButton", "Load", "Shop")]}, ui([0, 0], [0, 0], [340, 52], [0, 0],
                                                                         "Shop")])]),
            obj("carousel", name="Carousel", comps=[{"type": "CharacterSelection", "characters": ref("characters")},
                                                    ui([0.5, 0.5], [-60, 40], [420, 420])],
                children=[
                    obj("left", name="Left", comps=[{"type": "Button", "onClick": [
                        action("carousel", "CharacterSelection", "ToggleLeft")]}, ui([0, 0.5], [0, -20], [72, 72],
                                                                                      label="<")]),
                    obj("right", name="Right", comps=[{"type": "Button", "onClick": [
                        action("carousel", "CharacterSelection", "ToggleRight")]}, ui([1, 0.5], [0, -20], [72, 72],
                                                                                       label=">")]),
                    obj("confirm", name="Confirm", comps=[{"type": "Button", "onClick": [
                        action("carousel", "CharacterSelection", "Confirm")]}, ui([0.5, 1], [0, 0], [220, 56],
                                                                                   [0.5, 1], "Choose")])]),
        ]),
        obj("characters", name="Characters", comps=[ui([0.5, 0.5], [-60, 20], [300, 340], style="showcase")],
            children=chars),
        obj("loader", name="SceneLoader", comps=[{"type": "SceneButton"}]),
        obj("camera", name="Main Camera", comps=[{"type": "Camera", "isMain": True}, {"type": "AudioListener"}]),
    ]
    objects[1]["children"].append(online_menu())
    dump("scenes/InicioPedestal2.json", {"objects": objects})
    dump("templates/RoomEntry.json", {"objects": [obj("entry", name="RoomEntry", comps=[
        {"type": "ListinRooms", "_text": ref("entryName", "Text")},
        {"type": "Button", "onClick": [action("entry", "ListinRooms", "Joinroom_act")]},
        ui([0, 0], [0, 0], [308, 40], [0, 0], style="row")],
        children=[obj("entryName", name="Name", comps=[text()])])]})


def online_menu():
    """Quick play, create a room by name, connect only (the room list then fills), the shop,
    home, a status line, and the lobby's room list; the fixed room's entrance beside them."""
    def button(i, name, method, rect, target="online", comp="MenuManager"):
        return obj(i, name=name, comps=[{"type": "Button", "onClick": [action(target, comp, method)]}, rect])
    return obj("online", name="OnlineMenu", comps=[
        {"type": "MenuManager", "m_MaxPlayerCount": 8, "m_ConnectButton": ref("connect", "Button"),
         "m_Status": ref("status", "Text"), "m_SceneName": "DemoRoom", "m_PerspectiveToggle": ref("perspective", "Toggle"),
         "random": False, "roomName": ref("roomName", "InputField")},
        {"type": "PruebaRoom"}, ui([1, 0], [-24, 24], [340, 440], [1, 0], "ONLINE", "panel")], children=[
        button("onlineOnly", "OnlineOnly", "MetodoOnline", ui([0, 0], [16, 44], [308, 64], [0, 0], "QUICK PLAY",
                                                               "primary")),
        button("connect", "Connect", "Connect", ui([0, 0], [16, 116], [150, 44], [0, 0], "Connect")),
        button("fixedRoom", "FixedRoom", "OnEnter", ui([0, 0], [174, 116], [150, 44], [0, 0], "Fixed room"),
               comp="PruebaRoom"),
        obj("roomName", name="RoomName", comps=[{"type": "InputField"}, ui([0, 0], [16, 168], [200, 44], [0, 0],
                                                                           "Room name")]),
        button("create", "Create", "Create", ui([0, 0], [224, 168], [100, 44], [0, 0], "Create")),
        obj("roomList", name="RoomList", comps=[
            {"type": "MenuRoomListings", "_content": ref("roomColumn"), "_roomListing": "RoomEntry"},
            ui([0, 0], [16, 220], [308, 132], [0, 0], "ROOMS", "list")],
            children=[obj("roomColumn", name="RoomColumn", comps=[ui([0, 0], [0, 24], [308, 108], [0, 0])])]),
        obj("status", name="Status", comps=[text(), ui([0, 0], [16, 356], [308, 28], [0, 0], style="small")]),
        obj("perspective", name="Perspective", comps=[{"type": "Toggle", "isOn": True}, ui(
            [0, 0], [16, 388], [170, 40], [0, 0], "Close camera")]),
        button("onlineShop", "Shop", "GoToShop", ui([0, 0], [194, 388], [60, 40], [0, 0], "Shop", "small")),
        button("home", "Home", "GoToHome", ui([0, 0], [262, 388], [62, 40], [0, 0], "Home", "small")),
    ])


def shop_scene():
    items = sorted(f[:-5] for f in os.listdir(os.path.join(ROOT, "items")) if f.endswith(".json"))
    models = [obj(f"model{i}", name=n, tag=("Locked" if locked else "Untagged"))
              for i, (n, locked) in enumerate(CHARACTERS)]
    objects = [
        # The shop: the character shown turning on the right, the items on the left.
        obj("models", name="Models", comps=[ui([0.5, 0.5], [220, 10], [300, 380], style="showcase")],
            children=models),
        obj("canvas", name="Canvas", layer=5, children=[
            obj("title", name="Title", comps=[text("SHOP"), ui([0.5, 0], [0, 20], [400, 80], [0.5, 0], style="title")]),
            obj("coins", name="Coins", comps=[text(), ui([1, 0], [-24, 24], [200, 76], [1, 0], "COINS", "hud")]),
            obj("column", name="Column", comps=[ui([0, 0], [24, 120], [460, 520], [0, 0], "CHARACTERS", "list")]),
            obj("buy", name="BuyButton", comps=[{"type": "Button"}, {"type": "BuyButton"}, ui(
                [0.5, 1], [220, -40], [300, 80], [0.5, 1], "BUY", "primary", refused="Not enough coins")]),
            obj("stranger", name="Stranger", active=False, comps=[text("Buy this character to race with it"), ui(
                [0.5, 1], [220, -132], [420, 40], [0.5, 1], style="small")]),
            obj("reset", name="Reset", comps=[{"type": "Button", "onClick": [
                action("shop", "ShopController", "ResetShop")]}, ui([1, 1], [-24, -24], [140, 40], [1, 1], "Reset shop",
                                                                    "small")]),
            obj("back", name="Back", comps=[{"type": "Button", "onClick": [
                action("loader", "SceneButton", "Load", "InicioPedestal2")]}, ui([0, 0], [24, 24], [140, 52], [0, 0],
                                                                                  "< Back")]),
        ]),
        obj("pool", name="Pool", comps=[{"type": "ShopPool", "prefab": "ShopEntry"}]),
        obj("audio", name="Audio", comps=[{"type": "AudioManager", "audio": "shop-theme"}]),
        obj("shop", name="Shop", comps=[{
            "type": "ShopController", "shopItems": items, "coinDisplay": ref("coins", "Text"),
            # One shop in the scene: no other shop to hand items to (a shop handing an item
            # to itself refuses), so no otherShop and no hand-over control on the entries.
            "objectPool": ref("pool", "ShopPool"),
            "contentPanel": ref("column"), "buyButton": ref("buy", "Button"), "strangerPanel": ref("stranger"),
            "characters": ref("models")}]),
        obj("loader", name="SceneLoader", comps=[{"type": "SceneButton"}]),
    ]
    dump("scenes/Shop.json", {"objects": objects})
    # One row of the item list: its picture, name and price, then "show" and "buy".
    dump("templates/ShopEntry.json", {"objects": [obj("entry", name="Entry", comps=[
        {"type": "Item", "buttonToggle": ref("preview", "Button"), "buttonBuy": ref("buyEntry", "Button"),
         "buttonBought": ref("bought", "Button"), "itemName": ref("itemName", "Text"),
         "itemPrice": ref("price", "Text"), "itemIcon": ref("icon", "Image")},
        ui([0, 0], [0, 0], [460, 60], [0, 0], style="row")], children=[
        obj("preview", name="Preview", comps=[{"type": "Button"}, ui([1, 0.5], [-112, 0], [88, 44], [1, 0.5], "Show")]),
        obj("buyEntry", name="Buy", comps=[{"type": "Button"}, ui([1, 0.5], [-12, 0], [92, 44], [1, 0.5], "Buy",
                                                                   refused="Not enough coins")]),
        obj("bought", name="Bought", active=False, comps=[{"type": "Button"}, ui([1, 0.5], [-12, 0], [92, 44],
                                                                                  [1, 0.5], "Owned")]),
        obj("itemName", name="Name", comps=[text(), ui([0, 0.5], [68, -10], [160, 28], [0, 0.5])]),
        obj("price", name="Price", comps=[text(), ui([0, 0.5], [68, 14], [160, 24], [0, 0.5], style="price")]),
        obj("icon", name="Icon", comps=[{"type": "Image"}, ui([0, 0.5], [8, 0], [48, 48], [0, 0.5])])])]})


def podium_scene():
    objects = [
        obj("spot1", name="Spot1", pos=[0, 2, 0], rot=[0, 180, 0]),
        obj("spot2", name="Spot2", pos=[-3, 1.2, 0], rot=[0, 180, 0]),
        obj("spot3", name="Spot3", pos=[3, 0.6, 0], rot=[0, 180, 0]),
        obj("holderA", name="BotHolderA", children=[inst("botA", "PodiumBot", pos=[-8, 0, 6])]),
        obj("holderB", name="BotHolderB", children=[inst("botB", "PodiumBot", pos=[8, 0, 6])]),
        inst("jugador", "PodiumPlayer", pos=[0, 0, 8]),
        obj("canvas", name="Canvas", layer=5, children=[
            obj("title", name="Title", comps=[text("PODIUM"), ui([0.5, 0], [0, 20], [400, 80], [0.5, 0], style="title")]),
            obj("coronaA", name="CrownA", comps=[{"type": "Image", "sprite": "ui/crown"}, ui(
                [0, 0], [24, 120], [1, 1], [0, 0], style="hidden")]),
            obj("coronaB", name="CrownB", comps=[{"type": "Image", "sprite": "ui/crown"}, ui(
                [0, 0], [24, 120], [1, 1], [0, 0], style="hidden")]),
            obj("continue", name="Continue", comps=[{"type": "Button", "onClick": [
                action("podium", "ManagerPosicionGanador", "CargarPedestal")]}, ui([0.5, 1], [0, -32], [300, 72],
                                                                                   [0.5, 1], "Continue", "primary")]),
        ]),
        obj("podium", name="Podium", comps=[{
            "type": "ManagerPosicionGanador", "bots": [ref("holderA"), ref("holderB")], "jugador": ref("jugador"),
            "spawnPosicion1": ref("spot1"), "spawnPosicion2": ref("spot2"), "spawnPosicion3": ref("spot3"),
            "coronaA": ref("coronaA"), "coronaB": ref("coronaB")}]),
        obj("floor", name="Floor", pos=[0, -0.5, 0], comps=[box([30, 1, 30])]),
        obj("pedestal1", name="Pedestal1", pos=[0, 1, 0], comps=[box([2.5, 2, 2.5])]),
        obj("pedestal2", name="Pedestal2", pos=[-3, 0.6, 0], comps=[box([2.5, 1.2, 2.5])]),
        obj("pedestal3", name="Pedestal3", pos=[3, 0.3, 0], comps=[box([2.5, 0.6, 2.5])]),
        obj("camera", name="Main Camera", pos=[0, 3, -10], comps=[{"type": "Camera", "isMain": True}]),
    ]
    dump("scenes/PedestalWinner.json", {"objects": objects})


def main():
    dump("templates/PlayerRig.json", player_rig())
    dump("templates/PlayerRigOnline.json", online_player_rig())
    dump("templates/BotRig.json", bot_rig())
    dump("templates/BotRigOnline.json", online_bot_rig())
    dump("templates/PodiumBot.json", podium_character(True))
    dump("templates/PodiumPlayer.json", podium_character(False))
    dump("templates/Hammer.json", hammer())
    dump("templates/FakeTile.json", fake_tile())
    dump("templates/CoinSlot.json", coin_slot())
    dump("templates/Checkpoint.json", checkpoint())
    dump("templates/CourseUI.json", course_ui())
    dump("templates/OnlineCourseUI.json", online_course_ui())
    dump("templates/Barril.json", barrel(0.8))
    b = barrel(1.2)
    b["objects"][0]["name"] = "BarrilGrande"
    dump("templates/BarrilGrande.json", b)

    courses = {
        # Short and direct: hammers and ice.
        "CarreraMartillos": [("flat", 20), ("hammers", 4), ("flat", 16), ("ice", 24), ("flat", 12)],
        # Fake floor over a drop, then hammers.
        "CarreraBaldosas": [("flat", 16), ("tiles", 5), ("flat", 14), ("hammers", 3), ("flat", 20)],
        # Barrels rolling down a climb, then ice.
        "CarreraBarriles": [("flat", 18), ("ramp_barrels", 40, 6, 3.0), ("ice", 20), ("flat", 14)],
        # The long one: everything.
        "CarreraGrande": [("flat", 16), ("hammers", 3), ("ice", 20), ("tiles", 4), ("flat", 12),
                          ("ramp_barrels", 30, 4, 4.0), ("hammers", 2), ("flat", 16)],
    }
    for name, pieces in courses.items():
        build_course(name, pieces)
    online = {
        # The room's default course: short, hammers and ice.
        "DemoRoom": [("flat", 16), ("hammers", 3), ("flat", 12), ("ice", 20), ("flat", 12)],
        "DemoRoom 2": [("flat", 14), ("tiles", 4), ("flat", 12), ("hammers", 2), ("flat", 16)],
        "DemoRoom 3": [("flat", 16), ("ramp_barrels", 30, 4, 3.5), ("ice", 16), ("flat", 12)],
        "DemoRoom 4": [("flat", 12), ("hammers", 4), ("ice", 24), ("flat", 14)],
        "DemoRoom 5": [("flat", 12), ("tiles", 5), ("flat", 10), ("ramp_barrels", 24, 3, 4.0), ("flat", 12)],
        "DemoRoom 6": [("flat", 14), ("hammers", 2), ("ice", 16), ("tiles", 3), ("hammers", 2), ("flat", 14)],
    }
    for name, pieces in online.items():
        build_online_course(name, pieces)
    home_scene(list(courses))
    shop_scene()
    podium_scene()


if __name__ == "__main__":
    sys.exit(main())
