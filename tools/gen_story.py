#!/usr/bin/env python3
"""The demo's story in one table: every objective, hint and caption the game
shows, every generic line the characters speak, every line of the
cut-scenes and the level's dialogues, each line with its speaker.

    gen_story.py [DATA]            writes the story section of
                                   DATA/scripts/text_keys.txt (between its two
                                   marker lines; the rest of the file is kept
                                   byte for byte, and a file without the
                                   markers gets the section at its end) and
                                   the dialogue scripts
                                   DATA/scripts/dialogues/level_01.txt,
                                   DATA/scripts/hero_dialogues/level_01.txt,
                                   DATA/scripts/hero_dialogues/intro.txt and
                                   level_10's outro,
                                   DATA/scripts/cutscenes/level_10.txt
    gen_story.py --voices          prints the voice list for tools/gen_voices.sh:
                                   one line a wave, "file<TAB>speaker's voice
                                   <TAB>pitch<TAB>speed<TAB>text"
    gen_story.py --check-voices [DATA]
                                   checks that every listed wave exists in DATA
                                   as 22050 Hz, 16-bit, mono PCM (the speech
                                   itself may differ between espeak-ng versions)

DATA is the repository's data/ by default. The text table is code page 1250
with CR LF line ends, as the hand-written rest of it.
"""
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
TEXT_KEYS = os.path.join("scripts", "text_keys.txt")

BEGIN = b"// -- story: written by tools/gen_story.py from here --"
END = b"// -- story: end --"

# Who speaks: an espeak-ng voice, its pitch (0..99) and speed (words a minute).
SPEAKERS = {
    "guard_low": ("en-gb", 30, 165),
    "guard_high": ("en-us", 62, 175),
    "contact": ("en-gb", 48, 150),
    "hero": ("en-us", 38, 160),
    "radio": ("en-us", 75, 190),
    "briefing": ("en-gb", 45, 160),
}

# The labels the game shows. A hint's "%s" becomes the name of its command's
# key (">IH15" use, ">IH16" quick save, ">IH17" the objective list, ">IH18"
# the task).
SHOWN = [
    ("// The task panel's captions", None),
    ("G24", "New task:"),
    ("G25", "Current task:"),
    ("// Level 1's objectives", None),
    ("L1O1", "Find the contact in the walled yard."),
    ("L1O2", "Get into the compound behind the gate."),
    ("L1O3", "Cross the bridge to the exit."),
    ("// The harbour's objectives", None),
    ("L2O1", "Reach the fuel depot at the end of the quay."),
    ("L2O2", "Blow up the fuel tanks."),
    ("L2O3", "Leave the harbour by the gate east of the depot."),
    ("// The helipad's objectives (game/story/HeliFinale.cpp, the general's ladder)", None),
    ("L10O1", "Stop the general before he reaches the helicopter."),
    ("L10O2", "Shoot the general off the ladder."),
    ("L10O3", "He is down. Keep him off the helicopter."),
    ("// Hints", None),
    ("IH15", "Press %s to use doors and switches."),
    ("IH16", "Press %s to save the game quickly."),
    ("IH17", "Press %s to show the objective list."),
    ("IH18", "Press %s to show the current task."),
    ("// Saved games: the saving line, the list's months and difficulties", None),
    ("SG01", "Saving, please wait..."),
    ("S01", "January"),
    ("S02", "February"),
    ("S03", "March"),
    ("S04", "April"),
    ("S05", "May"),
    ("S06", "June"),
    ("S07", "July"),
    ("S08", "August"),
    ("S09", "September"),
    ("S10", "October"),
    ("S11", "November"),
    ("S12", "December"),
    ("// The menu's pages", None),
    ("MTMain", "Brakmoor"),
    ("MMNewGame", "New game"),
    ("MMLoad", "Load game"),
    ("MOAudio", "Audio options"),
    ("MOGOptions", "Game options"),
    ("MOKeys", "Controls"),
    ("MMInfo", "Credits"),
    ("MMQuit", "Quit"),
    ("MQBack", "Back to the game"),
    ("MMRLevel", "Load the last save"),
    ("MMBack", "Back"),
    ("MMBackM", "Back to the menu"),
    ("MMCancel", "Cancel"),
    ("MYes", "Yes"),
    ("MNo", "No"),
    ("MS1", "Choose the difficulty"),
    ("MS2", "Easy"),
    ("MS3", "Normal"),
    ("MS4", "Hard"),
    ("MS5", "Very hard"),
    ("SG03", "Load"),
    ("SG04", "Delete"),
    ("SG05", "Delete this save"),
    ("MMQuitSure", "Do you really want to quit?"),
    ("MMQuitYes", "Yes, quit"),
    ("MMQuitNo", "No, stay"),
    ("MV13", "Shadows"),
    ("MV07", "Post-processing effects"),
    ("MV03", "Draw shadows"),
    ("MV14", "Best texture filtering"),
    ("MV18", "Grass"),
    ("MV09", "Gamma"),
    ("MAO1", "Sound on"),
    ("MAO2", "Sound volume"),
    ("MAO3", "Music on"),
    ("MAO4", "Music volume"),
    ("MAO5", "Menu sounds"),
    ("MCO1", "Show hints"),
    ("MCO2", "Hint time"),
    ("MCO3", "Mouse sensitivity"),
    ("MCO4", "Brightness"),
    ("WARN1", "This graphics card lacks the shaders the game needs."),
    ("// The key page's rows", None),
    ("K01", "Forward"),
    ("K02", "Back"),
    ("K03", "Left"),
    ("K04", "Right"),
    ("K05", "Run"),
    ("K08", "Jump"),
    ("K07", "Crouch"),
    ("K18", "Use"),
    ("K17", "Objectives"),
    ("K10", "Lean left"),
    ("K11", "Aim"),
    ("K13", "Reload"),
    ("K14", "Throw a grenade"),
    ("K15", "Next weapon"),
    ("K16", "Previous weapon"),
]

# The briefings spoken over each level's loading picture, line by line, the
# key naming both the voice file and its text.
BRIEFINGS = [
    ("// The demo world's briefing", None),
    ("L1T01", "This is the test hall. Nothing here shoots back."),
    ("L1T02", "Look around: the lights, the crates, the pool and the tree."),
    ("L1T03", "Press any key when you are ready."),
    ("// Level 1's briefing", None),
    ("it20", "Night on the moor. The compound lies north-east of the pier."),
    ("it21", "Our contact waits in the walled yard, west of the start."),
    ("it22", "The gate is guarded and wired to an alarm. Stay out of the lamp light."),
    ("it23", "Get inside, cross the bridge and reach the exit beyond the guard hut."),
    ("it24", "Good luck."),
    ("// Level 2's briefing", None),
    ("L2T01", "You made it out of the compound."),
    ("L2T02", "The harbour is next. The boats come in after dark."),
    ("L2T03", "Find the quay and the warehouse beside it, and keep to the shadows between the cranes on the way."),
    ("L2T04", "The guards change at midnight."),
    ("L2T05", "Wait for the change, then move."),
    ("L2T06", "Check the crates on the quay."),
    ("L2T07", "Do not wake the whole harbour."),
    ("L2T08", "We meet again at the far end."),
    ("// Level 10's briefing", None),
    ("L10T18", "This is the last stretch."),
    ("L10T19", "The helicopter waits on the hill."),
    ("L10T20", "Get there, and it is over."),
]

# The loading screen's two captions.
LOADING_CAPTIONS = [
    ("// The loading screen", None),
    ("Cache", "Preparing the level..."),
    ("StartLevel", "Press any key to start"),
]

# The credits roll: headings and the lines under each (how the demo was made
# and with which free tools). The roll's order is the game's own table.
CREDITS = [
    ("CR01", "Programming", ["C++20, built with g++, CMake and Ninja", "Tested with GoogleTest"]),
    ("CR02", "Graphics", ["OpenGL through Mesa", "Window and input by SDL2"]),
    ("CR03", "Sound", ["3D sound by OpenAL Soft", "Music played with libvorbis"]),
    ("CR04", "Music", ["Loops synthesised with SoX", "Encoded with vorbis-tools"]),
    ("CR05", "Voices", ["Spoken by espeak-ng", "Trimmed and normalised with SoX"]),
    ("CR06", "Levels", ["Worlds written by Python generators", "Level scripts from one table"]),
    ("CR07", "Meshes", ["Every mesh built by code"]),
    ("CR08", "Pictures and textures", ["Drawn pixel by pixel in plain Python"]),
    ("CR09", "Fonts", ["DejaVu faces through FreeType and fontconfig"]),
    ("CR10", "Images", ["Decoded by stb_image and libjpeg-turbo"]),
    ("CR11", "Physics", ["Collision and bodies written for this engine"]),
    ("CR12", "Dialogs", ["Start-up dialogs drawn with Dear ImGui"]),
    ("CR13", "Platform", ["Debian GNU/Linux"]),
    ("CR14", "Testing", ["Run headless, frame by frame, on a fixed clock"]),
    ("CR15", "Thanks", ["To everyone who keeps free software going"]),
]


def credit_rows():
    rows = [("// The credits roll", None)]
    for key, heading, lines in CREDITS:
        rows.append((key, heading))
        for n, line in enumerate(lines, start=1):
            rows.append(("CRL%s%02d" % (key[2:], n), line))
    return rows


def briefing_rows():
    voice, pitch, speed = SPEAKERS["briefing"]
    return [("voices/Dialogues/%s.wav" % key, voice, pitch, speed, text.replace("*", " "))
            for key, text in BRIEFINGS if text is not None]


# The ambient chatter's twenty lines, each in three variants (the letter the
# game picks at random): short small talk, the variants spoken in turn by the
# two guards' voices.
CHATTER = [
    ("Cold tonight.", "Freezing, isn't it?", "This wind never stops."),
    ("Any news from the shore?", "Heard anything?", "What's the word?"),
    ("Nothing moves out there.", "All quiet.", "Quiet as a grave."),
    ("My feet are numb.", "I can't feel my toes.", "These boots leak."),
    ("When's the relief due?", "Who takes the next watch?", "How long till dawn?"),
    ("Pass the flask.", "Got any coffee left?", "Hand me the tea."),
    ("The captain's in a mood.", "Stay clear of the captain.", "The boss is angry again."),
    ("Did you see the boat?", "A boat came in late.", "Lights on the water."),
    ("Keep your voice down.", "Not so loud.", "Quiet, someone's near."),
    ("I miss the city.", "I want to go home.", "Two more weeks of this."),
    ("Rain again tomorrow.", "Looks like a storm.", "Clouds from the sea."),
    ("Watch the gate.", "Eyes on the gate.", "Mind the gate."),
    ("That lamp keeps flickering.", "Fix that lamp.", "The lamp's going out."),
    ("Heard a dog bark.", "Was that a dog?", "Something's out there."),
    ("Play cards later?", "Cards after the watch?", "You owe me from last night."),
    ("The fire's dying.", "Throw on another log.", "More wood for the fire."),
    ("Who was that stranger?", "Someone asked about the pier.", "A stranger came by today."),
    ("Don't fall asleep.", "Stay awake.", "Wake up, you."),
    ("Smell that? Salt and tar.", "The tide's coming in.", "Low tide soon."),
    ("Right, back to it.", "Enough talk.", "Let's stay sharp."),
]
CHATTER_VOICES = ("guard_low", "guard_high", "guard_low")
CHATTER_PITCH_SHIFT = (0, 0, 12)  # the third variant a little higher

# The cut-scenes' spoken lines: the voice file's name (its subtitle's key),
# the speaker and the words.
CUTSCENE_LINES = [
    ("C101", "guard_low", "Open the gate!"),  # level_01's gate scene
    ("C1001", "hero", "The general is gone, and the helicopter with him."),  # level_10's outro
    ("C1002", "radio", "Good work. The boat waits below the cliff. Come home."),
]

# Level 10's outro over the empty pad (models\cut\outro_guide, tools/
# gen_guides.py): the hero walks onto it, he speaks, the radio answers; the
# scene's end runs "outro_done" (tools/gen_levels.py), which sets "credits".
OUTRO_SCRIPT = os.path.join("scripts", "cutscenes", "level_10.txt")


def outro_script():
    lines = [
        "// The outro of level_10 (tools/gen_story.py): the camera rises south of the",
        "// empty pad as the hero walks onto it; he speaks and the radio answers.",
        "scene outro_scene",
        "model models\\cut\\outro_guide\\outro_guide.x",
        "actor0 models\\manekin\\manekin.x",
        "first_phase p1",
        "action_on_end outro_done",
        "",
        "phase p1",
        "socket_camera cam",
        "anim outro_cam",
        "anim_actor0 idzie",
        "socket_actor0 a0",
        "fade_in 0 1.0",
        "voice voices\\Dialogues\\C1001.wav cam 0.5",
        "subtitle C1001 0.5",
        "voice voices\\Dialogues\\C1002.wav cam 4.5",
        "subtitle C1002 4.5",
        "time 8.5",
        "next_phase p2",
        "",
        "phase p2",
        "socket_camera cam",
        "black",
        "time 0.5",
    ]
    return "".join(line + "\n" for line in lines).encode("cp1250")

# Level 1's dialogues: the contact in the hut (actor 0) and the hero's
# double (actor 1) talk; the hut's radio chatters in a loop; the hero speaks
# to himself after landing. Each line: key, actor (0-2 or the hero's 0-1),
# speaker's voice, text. A character's and the radio's lines are voiced in
# voices/Dialogues, the hero's in voices/Hero.
DIALOGUES = [
    ("contact_talk", ["on_end_actor0_phase kontakt_idzie", "on_end_action contact_done"], [
        ("L1D01", 0, "contact", "You took your time. Get in, and keep away from the window."),
        ("L1D02", 1, "hero", "The boat was late. What have you got for me?"),
        ("L1D03", 0, "contact", "The compound is behind the gate. Two guards, one lamp."),
        ("L1D04", 1, "hero", "And the gate?"),
        ("L1D05", 0, "contact", "I will open it for you. Wait until I am there."),
        ("L1D06", 1, "hero", "Go. I am right behind you."),
    ]),
    ("radio_chat", ["random", "range 800"], [
        ("L1R01", 0, "radio", "Patrol two, report your position."),
        ("L1R02", 0, "radio", "All posts, the relief is delayed."),
        ("L1R03", 0, "radio", "Lights on the water again, check the pier."),
    ]),
]
HERO_DIALOGUES = [
    ("h_landing", [], [
        ("L1H01", 0, "hero", "Dry land, at last."),
        ("L1H02", 0, "hero", "The contact waits in the hut by the yard."),
    ]),
]

# The intro (worlds\\intro.w): the typed captions of its three scenes and
# the narration its scenes play, spoken in the briefing's voice (scene 3's
# "it20" is level 1's first briefing line); the hero's words in scene 3.
INTRO_CAPTIONS = [
    ("// The intro's captions", None),
    ("IS00", "Brakmoor island, five days ago"),
    ("IS01", "The northern bay, twenty to six in the morning"),
    ("IS02", "The western shore, tonight"),
]
INTRO_NARRATION = [
    ("IT01", "Brakmoor."),
    ("IT02", "An island at the edge of the map."),
    ("IT03", "For years nobody came here."),
    ("IT04", "Then the boats began to arrive at night, and the fishermen left."),
    ("IT05", "A month ago..."),
    ("IT06", "our satellites saw something in the northern bay."),
    ("IT07", "Someone is building a base on the island."),
    ("IT08", "Nobody knows who, and nobody knows why."),
    ("it09", "The northern bay, at dawn."),
    ("it10", "Patrols walk the shore every hour."),
    ("it11", "This is what they are hiding: a rocket launcher."),
    ("it12", "Two helicopters guard the bay from the air."),
    ("it13", "From here they reach the mainland in twenty minutes."),
    ("it14", "We cannot let that happen."),
    ("it15", "And now they know that we are watching."),
    ("it16", "The guards have doubled since yesterday."),
    ("it17", "One man gets in where an army cannot."),
    ("it18", "You land tonight."),
    ("it19", "Good luck."),
]
INTRO_HERO_DIALOGUES = [
    ("i_start", [], [
        ("INH01", 0, "hero", "Cold water, and not a light on the shore."),
        ("INH02", 0, "hero", "Now, where is that contact?"),
    ]),
]
INTRO_HERO_DIALOGUE_SCRIPT = os.path.join("scripts", "hero_dialogues", "intro.txt")


def intro_rows():
    voice, pitch, speed = SPEAKERS["briefing"]
    rows = [("voices/Dialogues/%s.wav" % key, voice, pitch, speed, text) for key, text in INTRO_NARRATION]
    for _, _, lines in INTRO_HERO_DIALOGUES:
        for key, _, speaker, text in lines:
            voice, pitch, speed = SPEAKERS[speaker]
            rows.append(("voices/Hero/%s.wav" % key, voice, pitch, speed, text))
    return rows


def intro_section():
    lines = [(key if text is None else ">%s %s" % (key, text)).encode("cp1250") for key, text in INTRO_CAPTIONS]
    lines.append(b"// The intro's narration and the hero's words")
    for file, _, _, _, text in intro_rows():
        lines.append((">%s %s" % (os.path.splitext(os.path.basename(file))[0], text)).encode("cp1250"))
    return lines

DIALOGUE_SCRIPT = os.path.join("scripts", "dialogues", "level_01.txt")
HERO_DIALOGUE_SCRIPT = os.path.join("scripts", "hero_dialogues", "level_01.txt")

RATE = 22050


def cutscene_rows():
    rows = []
    for name, speaker, text in CUTSCENE_LINES:
        voice, pitch, speed = SPEAKERS[speaker]
        rows.append(("voices/Dialogues/%s.wav" % name, voice, pitch, speed, text))
    return rows


def chatter_rows():
    rows = []
    for n, variants in enumerate(CHATTER, start=1):
        for i, (letter, text) in enumerate(zip("abc", variants)):
            voice, pitch, speed = SPEAKERS[CHATTER_VOICES[i]]
            rows.append(("voices/Dialogues/DL%02d%s.wav" % (n, letter), voice, pitch + CHATTER_PITCH_SHIFT[i], speed,
                         text))
    return rows


def dialogue_rows():
    rows = []
    for folder, dialogues in (("Dialogues", DIALOGUES), ("Hero", HERO_DIALOGUES)):
        for _, _, lines in dialogues:
            for key, _, speaker, text in lines:
                voice, pitch, speed = SPEAKERS[speaker]
                rows.append(("voices/%s/%s.wav" % (folder, key), voice, pitch, speed, text))
    return rows


def script(record, line_word, dialogues):
    out = []
    for name, settings, lines in dialogues:
        out.append("%s %s" % (record, name))
        out += settings
        out += ["%s%d %s" % (line_word, actor, key) for key, actor, _, _ in lines]
        out.append("")
    return "".join(line + "\n" for line in out).encode("cp1250")


def write_scripts(root):
    for path, text in ((DIALOGUE_SCRIPT, script("dialogue", "actor", DIALOGUES)),
                       (HERO_DIALOGUE_SCRIPT, script("hero_dialogue", "hero", HERO_DIALOGUES)),
                       (INTRO_HERO_DIALOGUE_SCRIPT, script("hero_dialogue", "hero", INTRO_HERO_DIALOGUES)),
                       (OUTRO_SCRIPT, outro_script())):
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "wb") as f:
            f.write(text)


def section():
    lines = [BEGIN]
    for key, text in SHOWN + BRIEFINGS + LOADING_CAPTIONS + credit_rows():
        lines.append((key if text is None else ">%s %s" % (key, text)).encode("cp1250"))
    # Every voice file keeps its words under its own name, as a subtitle would.
    lines.append(b"// The ambient chatter's and the cut-scenes' lines, by voice file")
    for file, _, _, _, text in chatter_rows() + cutscene_rows():
        lines.append((">%s %s" % (os.path.splitext(os.path.basename(file))[0], text)).encode("cp1250"))
    lines.append(b"// Level 1's dialogues")
    for file, _, _, _, text in dialogue_rows():
        lines.append((">%s %s" % (os.path.splitext(os.path.basename(file))[0], text)).encode("cp1250"))
    lines += intro_section()
    lines.append(END)
    return b"".join(line + b"\r\n" for line in lines)


def voice_rows():
    return chatter_rows() + cutscene_rows() + dialogue_rows() + briefing_rows() + intro_rows()


def write_text_keys(root):
    path = os.path.join(root, TEXT_KEYS)
    with open(path, "rb") as f:
        old = f.read()
    begin = old.find(BEGIN)
    end = old.find(END)
    if begin >= 0 and end > begin:
        tail = old[end + len(END):]
        if tail.startswith(b"\r\n"):
            tail = tail[2:]
        new = old[:begin] + section() + tail
    else:
        new = old + (b"" if old.endswith(b"\n") or not old else b"\r\n") + b"\r\n" + section()
    with open(path, "wb") as f:
        f.write(new)


def wave_problem(path):
    """None when the file is 22050 Hz 16-bit mono PCM, else what is wrong."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        return "cannot be read (%s)" % e.strerror
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return "no RIFF WAVE file"
    at = 12
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if cid == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[at + 8:at + 24])
            if (tag, channels, rate, bits) != (1, 1, RATE, 16):
                return "format %d, %d channels, %d Hz, %d bits" % (tag, channels, rate, bits)
            return None
        at += 8 + size + (size & 1)
    return "no fmt chunk"


def main():
    args = sys.argv[1:]
    if args[:1] == ["--voices"]:
        for row in voice_rows():
            print("%s\t%s\t%d\t%d\t%s" % row)
        return 0
    if args[:1] == ["--check-voices"]:
        root = args[1] if len(args) > 1 else DATA
        bad = 0
        for row in voice_rows():
            problem = wave_problem(os.path.join(root, row[0]))
            if problem:
                print("%s: %s" % (row[0], problem))
                bad += 1
        print("%d voices checked" % len(voice_rows()))
        return 1 if bad else 0
    write_text_keys(args[0] if args else DATA)
    write_scripts(args[0] if args else DATA)
    return 0


if __name__ == "__main__":
    sys.exit(main())
