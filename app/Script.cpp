// The script reader.
#include "app/Script.h"

#include "base/FileBytes.h"
#include "base/Windows1252.h"
#include "platform/Keyboard.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

class TLineReader {
public:
    TLineReader(const std::string& fileName, int line) : FileName_(fileName), Line_(line) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw EScriptError("script [" + FileName_ + "] line " + std::to_string(Line_) + ": " + what);
    }

    int Integer(const std::string& word, const char* what, long min, long max) const {
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || errno != 0 || value < min || value > max)
            Fail(std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ", not '" + word + "'");
        return static_cast<int>(value);
    }

    int Key(const std::string& word) const {
        static const struct {
            const char* Name;
            int Code;
        } Names[] = {{"pageup", VK_PRIOR},  {"pagedown", VK_NEXT}, {"insert", VK_INSERT},
                     {"delete", VK_DELETE}, {"home", VK_HOME},     {"end", VK_END},
                     {"space", VK_SPACE}};
        std::string lower = word;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        for (const auto& name : Names)
            if (lower == name.Name)
                return name.Code;
        if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
            return Integer(word, "a key number", 0, 255);
        Fail("unknown key '" + word + "' (PageUp PageDown Insert Delete Home End Space, or 0..255)");
    }

private:
    const std::string& FileName_;
    int Line_;
};

void Expect(const TLineReader& reader, const std::vector<std::string>& words, std::size_t count,
            const char* usage) {
    if (words.size() != count)
        reader.Fail(std::string("expected '") + usage + "'");
}

bool ParseButton(const TLineReader& reader, const std::string& word) {
    if (word == "left")
        return false;
    if (word == "right")
        return true;
    reader.Fail("the button is left or right, not '" + word + "'");
}

TScriptCommand ParseCommand(const std::vector<std::string>& words, const TLineReader& reader) {
    TScriptCommand command;
    command.Frame = reader.Integer(words[0], "the frame", 1, 1000000000);
    if (words.size() < 2)
        reader.Fail("a verb must follow the frame");
    const std::string& verb = words[1];
    if (verb == "hold" || verb == "release") {
        command.Verb = verb == "hold" ? TScriptVerb::Hold : TScriptVerb::Release;
        if (words.size() < 3)
            reader.Fail(verb + " needs at least one key");
        for (std::size_t i = 2; i < words.size(); ++i)
            command.Keys.push_back(reader.Key(words[i]));
    } else if (verb == "char") {
        Expect(reader, words, 3, "<frame> char C");
        command.Verb = TScriptVerb::Char;
        const std::string character = Utf8ToWindows1252(words[2]);
        if (character.size() == 1)
            command.Character = character[0];
        else if (words[2].find_first_not_of("0123456789") == std::string::npos)
            command.Character = static_cast<char>(reader.Integer(words[2], "a character code", 0, 255));
        else
            reader.Fail("char takes one character or a character code, not '" + words[2] + "'");
    } else if (verb == "fkey") {
        Expect(reader, words, 3, "<frame> fkey F5|F12");
        command.Verb = TScriptVerb::FunctionKey;
        if (words[2] == "F5")
            command.VirtualKey = VK_F5;
        else if (words[2] == "F12")
            command.VirtualKey = VK_F12;
        else
            reader.Fail("fkey takes F5 or F12, not '" + words[2] + "'");
    } else if (verb == "mousedown" || verb == "mouseup") {
        Expect(reader, words, 5, "<frame> mousedown|mouseup left|right X Y");
        command.Verb = verb == "mousedown" ? TScriptVerb::MouseDown : TScriptVerb::MouseUp;
        command.RightButton = ParseButton(reader, words[2]);
        command.X = reader.Integer(words[3], "X", -100000, 100000);
        command.Y = reader.Integer(words[4], "Y", -100000, 100000);
    } else if (verb == "mousemove") {
        Expect(reader, words, 4, "<frame> mousemove X Y");
        command.Verb = TScriptVerb::MouseMove;
        command.X = reader.Integer(words[2], "X", -100000, 100000);
        command.Y = reader.Integer(words[3], "Y", -100000, 100000);
    } else if (verb == "wheel") {
        Expect(reader, words, 3, "<frame> wheel DELTA");
        command.Verb = TScriptVerb::Wheel;
        command.WheelDelta = reader.Integer(words[2], "the wheel delta", -1200000, 1200000);
    } else {
        reader.Fail("unknown verb '" + verb + "' (hold release char fkey mousedown mousemove mouseup wheel)");
    }
    return command;
}

} // namespace

std::vector<TScriptCommand> ParseScript(const std::string& text, const std::string& fileName) {
    std::vector<TScriptCommand> commands;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream wordStream(line);
        std::vector<std::string> words;
        for (std::string word; wordStream >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        TScriptCommand command = ParseCommand(words, TLineReader(fileName, number));
        command.Line = number;
        commands.push_back(command);
    }
    std::stable_sort(commands.begin(), commands.end(),
                     [](const TScriptCommand& a, const TScriptCommand& b) { return a.Frame < b.Frame; });
    return commands;
}

std::vector<TScriptCommand> ReadScriptFile(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const EFileError& error) {
        throw EScriptError(error.what());
    }
    return ParseScript(std::string(bytes.begin(), bytes.end()), path.string());
}
