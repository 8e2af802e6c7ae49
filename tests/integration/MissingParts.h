// The lines the game logs when a part of the data it asked for is not
// there: a file, an object, a socket, an animation, a character's phase, a
// text label or an effect. A run that plays the shipped data through must
// log none of them; the reports the text table and the animation loader
// and the error log write beside the log ("!labels.txt", "!anims.txt",
// "!error.txt") must stay empty.
#pragma once

#include <string>
#include <vector>

#include "tests/integration/GameProcess.h"

namespace gamerun {

// Each entry is the start of the line, or its fixed part.
inline const std::vector<std::string>& MissingPartLines() {
    static const std::vector<std::string> lines = {
        // files
        "cannot be opened", "There's no disk file", "does not exist!", "Problem with Mesh Socket file",
        "Nie moge otworzyc", "LoadWaveFromFile() failed",
        // objects
        "Can't find", "Nie ma mesha", "Nie znalazlem postaci", "Nie znaleziono obiektu",
        "No mesh object returned", "Brak dsc",
        // sockets
        "Socketa nie znaleziono", "No socket to tie", "niby przywiazany",
        // animations
        "Animation not found", "Problem with skinmesh's animation",
        // phases
        "Nie znaleziono fazy", "Nie ma fazy startowej", "Nie ma prowadnicy",
        // labels
        "no text for",
        // effects
        "Nie ma efektu", "Nie ma wlasciwego efektu", "FX nie czyta socketa", "no valid technique"};
    return lines;
}

// The log's lines that tell of a missing part, and the reports' lines.
inline std::vector<std::string> MissingPartsIn(const fs::path& dir) {
    std::vector<std::string> found;
    const std::string log = ReadFile(dir / "!console.txt");
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        for (const std::string& lack : MissingPartLines())
            if (line.find(lack) != std::string::npos) {
                found.push_back(line);
                break;
            }
        start = end + 1;
    }
    for (const char* report : {"!labels.txt", "!anims.txt", "!error.txt"}) {
        const std::string text = ReadFile(dir / report);
        if (!text.empty()) found.push_back(std::string(report) + ": " + text);
    }
    return found;
}

} // namespace gamerun
