// The script reader.
#include "app/Script.h"

#include "base/FileBytes.h"
#include "base/Windows1252.h"
#include "platform/Keyboard.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// The largest time a script line may give a frame, ms or hundredths of a second (about 2.8
// hours): more than any frame can owe, well inside a float's whole numbers.
constexpr float MaxScriptTime = 1.0e7f;

// Joystick counts and indices stay below SDL's own limits for a virtual joystick.
constexpr int MaxJoystickParts = 255;

// Reads the words of one script line and throws EScriptError whose message carries the file name
// and line number, so every check reports where it failed. It keeps a reference to the file name,
// so that string must outlive the reader; ParseScript builds one reader per line from its own
// argument.
class TLineReader {
public:
    TLineReader(const std::string& fileName, int line) : FileName_(fileName), Line_(line) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw EScriptError("script [" + FileName_ + "] line " + std::to_string(Line_) + ": " + what);
    }

    // strtol must consume the whole word, report no range error and land within [min, max]. "12x"
    // stops at 'x' and a twenty-digit word sets ERANGE, so both fail, and the message shows the
    // allowed range. The bounds are checked on the long, before the cast to int.
    int Integer(const std::string& word, const char* what, long min, long max) const {
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || errno != 0 || value < min || value > max)
            Fail(std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ", not '" + word + "'");
        return static_cast<int>(value);
    }

    // A time of the script: finite, not negative, as written by FormatScriptCommand.
    float Time(const std::string& word, const char* what) const {
        errno = 0;
        char* end = nullptr;
        // strtof takes "inf" and "nan" as complete words, so isfinite is what turns them away; the
        // upper bound keeps a time within MaxScriptTime.
        const float value = std::strtof(word.c_str(), &end);
        if (word.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < 0.0f ||
            value > MaxScriptTime)
            Fail(std::string(what) + " must be a number from 0 to " + std::to_string(MaxScriptTime) +
                 ", not '" + word + "'");
        return value;
    }

    // "-" stands for the empty name, because an empty word cannot survive splitting on whitespace.
    // Each %XX decodes to one byte: "Pad%20One" reads as "Pad One", and "%2D" reads as a lone '-'
    // rather than the empty name.
    std::string Name(const std::string& word) const {
        if (word == "-")
            return {};
        std::string name;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (word[i] != '%') {
                name += word[i];
                continue;
            }
            // substr stops at the end of the word, so a trailing "%" or "%4" yields fewer than two
            // characters and fails the size check.
            const std::string hex = word.substr(i + 1, 2);
            if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                !std::isxdigit(static_cast<unsigned char>(hex[1])))
                Fail("a name's % must be followed by two hex digits, not '" + word.substr(i) + "'");
            // Both digits were checked as hex above, so strtol reads the pair whole; "%41" becomes
            // 'A'.
            const char code = static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
            if (code == '\0')
                Fail("a name cannot hold a zero byte (%00)");
            name += code;
            // Together with the loop's ++i, this steps over the '%' and both of its digits.
            i += 2;
        }
        return name;
    }

    // Names match without regard to case ("PageUp", "PAGEUP"). Any other word must start with a
    // digit and read as a code from 0 to 255, which is how FormatScriptCommand writes every key.
    // Anything else fails, "-1" included.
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

// Fails with the verb's usage line whenever the word count differs, so extra trailing words are
// refused as well.
void Expect(const TLineReader& reader, const std::vector<std::string>& words, std::size_t count,
            const char* usage) {
    if (words.size() != count)
        reader.Fail(std::string("expected '") + usage + "'");
}

// Returns whether the word names the right button. Fail never returns, so nothing is needed after
// it.
bool ParseButton(const TLineReader& reader, const std::string& word) {
    if (word == "left")
        return false;
    if (word == "right")
        return true;
    reader.Fail("the button is left or right, not '" + word + "'");
}

// words is never empty, because ParseScript skips blank lines. The frame is checked before the
// verb, so a bad frame is reported first. Each verb sets Verb and only its own fields and leaves
// the rest at their defaults.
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
        // A word that converts to a single byte is that character; otherwise a word made only of
        // digits is a code. A single digit such as "7" is therefore the character '7', so a code
        // needs two or more digits ("07", "27").
        const std::string character = Utf8ToWindows1252(words[2]);
        if (character.size() == 1)
            command.Character = character[0];
        else if (words[2].find_first_not_of("0123456789") == std::string::npos)
            command.Character = static_cast<char>(reader.Integer(words[2], "a character code", 0, 255));
        else
            reader.Fail("char takes one character or a character code, not '" + words[2] + "'");
    } else if (verb == "fkey") {
        // Accepts exactly three words, or four when the fourth is "repeat".
        if (words.size() != 3 && (words.size() != 4 || words[3] != "repeat"))
            reader.Fail("expected '<frame> fkey F1..F12 [repeat]'");
        command.Verb = TScriptVerb::FunctionKey;
        command.Repeat = words.size() == 4;
        const std::string& key = words[2];
        // The key must be 'F' followed by one or two digits with no leading zero. "F1" and "F12"
        // pass; "F05" and a bare "F" give 0 and fail; "F13" reads 13 and fails the range.
        const bool digits = key.size() >= 2 && key.size() <= 3 && key[0] == 'F' &&
                            key.find_first_not_of("0123456789", 1) == std::string::npos && key[1] != '0';
        const int number = digits ? std::atoi(key.c_str() + 1) : 0;
        if (number < 1 || number > 12)
            reader.Fail("fkey takes F1 to F12, not '" + key + "'");
        // VK_F1 to VK_F12 are consecutive codes, so F5 gives VK_F1 + 4.
        command.VirtualKey = VK_F1 + number - 1;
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
    } else if (verb == "mouserel") {
        Expect(reader, words, 4, "<frame> mouserel DX DY");
        command.Verb = TScriptVerb::MouseRelativeMove;
        command.X = reader.Integer(words[2], "DX", -100000, 100000);
        command.Y = reader.Integer(words[3], "DY", -100000, 100000);
    } else if (verb == "wheel") {
        Expect(reader, words, 3, "<frame> wheel DELTA");
        command.Verb = TScriptVerb::Wheel;
        command.WheelDelta = reader.Integer(words[2], "the wheel delta", -1200000, 1200000);
    } else if (verb == "time") {
        Expect(reader, words, 4, "<frame> time MS CONTROL");
        command.Verb = TScriptVerb::Time;
        command.ElapsedMs = reader.Time(words[2], "the frame time");
        command.ControlDt = reader.Time(words[3], "the control time");
    } else if (verb == "joystick") {
        Expect(reader, words, 6, "<frame> joystick AXES BUTTONS HATS NAME");
        command.Verb = TScriptVerb::Joystick;
        command.Axes = reader.Integer(words[2], "the axis count", 0, MaxJoystickParts);
        command.Buttons = reader.Integer(words[3], "the button count", 0, MaxJoystickParts);
        command.Hats = reader.Integer(words[4], "the hat count", 0, MaxJoystickParts);
        command.JoystickName = reader.Name(words[5]);
    } else if (verb == "axis" || verb == "button" || verb == "hat") {
        Expect(reader, words, 4, "<frame> axis|button|hat N VALUE");
        command.Verb = verb == "axis"     ? TScriptVerb::Axis
                       : verb == "button" ? TScriptVerb::Button
                                          : TScriptVerb::Hat;
        // An index runs from 0 to 254, one below the largest count a joystick line allows. The
        // value range depends on the kind: a signed 16-bit axis, a button of 0 or 1, or a 4-bit
        // hat mask.
        command.Index = reader.Integer(words[2], "the index", 0, MaxJoystickParts - 1);
        if (verb == "axis")
            command.Value = reader.Integer(words[3], "an axis value", -32768, 32767);
        else if (verb == "button")
            command.Value = reader.Integer(words[3], "a button state", 0, 1);
        else
            command.Value = reader.Integer(words[3], "a hat value", 0, 15);
    } else if (verb == "close" || verb == "unplug") {
        Expect(reader, words, 2, verb == "close" ? "<frame> close" : "<frame> unplug");
        command.Verb = verb == "close" ? TScriptVerb::Close : TScriptVerb::Unplug;
    } else {
        reader.Fail("unknown verb '" + verb +
                    "' (hold release char fkey mousedown mousemove mouserel mouseup wheel time joystick axis "
                    "button hat "
                    "unplug close)");
    }
    return command;
}

} // namespace

// Lines are numbered from 1 and blank or comment-only lines are counted too, so Line matches the
// line in the file. '#' cuts off the rest of a line. Words split on any whitespace, so the '\r'
// that ends a line in a CRLF file is dropped.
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
        // A malformed line throws, and none of the commands parsed before it are returned.
        TScriptCommand command = ParseCommand(words, TLineReader(fileName, number));
        command.Line = number;
        commands.push_back(command);
    }
    // The sort orders commands by frame but keeps the file's order within one frame. For example,
    // a "5 release" line written after a "5 hold" line still acts after it.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const TScriptCommand& a, const TScriptCommand& b) { return a.Frame < b.Frame; });
    return commands;
}

// A read failure arrives as EFileError and is rethrown as EScriptError with the same message, so
// callers need to catch only one type. The bytes reach ParseScript unchanged, with the path as the
// file name used in messages.
std::vector<TScriptCommand> ReadScriptFile(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const EFileError& error) {
        throw EScriptError(error.what());
    }
    return ParseScript(std::string(bytes.begin(), bytes.end()), path.string());
}

namespace {

std::string TimeText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value)); // 9 digits: any float, exactly
    return text;
}

// Inverse of TLineReader::Name. The empty name becomes "-". Bytes that would split the word or
// start a comment (space and below, DEL, '#') are escaped, and so is '%' itself, so "My Pad"
// becomes "My%20Pad". A name that is exactly "-" is written "%2D" so that it reads back as "-" and
// not as the empty name. Bytes from 0x80 up pass through unchanged.
std::string NameText(const std::string& name) {
    if (name.empty())
        return "-";
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F || c == '%' || c == '#' ||
            (text.empty() && c == '-' && name.size() == 1)) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    return text;
}

// Printable ASCII other than '#' is written as itself. Space, control bytes, '#' and bytes from
// 0x80 up are written as codes of at least two digits, such as "35" for '#' and "07" for code 7,
// which the char verb reads back as codes and not as digit characters.
std::string CharacterText(char character) {
    const auto code = static_cast<unsigned char>(character);
    if (code > ' ' && code < 0x7F && character != '#')
        return std::string(1, character);
    char text[8];
    std::snprintf(text, sizeof text, "%02u", static_cast<unsigned>(code)); // two digits: a code, not a digit
    return text;
}

} // namespace

// Keys are written as numbers, which Key reads through its digit branch. Names and characters go
// through the escaping helpers above so that they survive ParseScript's splitting and comment
// stripping.
std::string FormatScriptCommand(const TScriptCommand& command) {
    std::string line = std::to_string(command.Frame) + ' ';
    const auto button = [&] { return std::string(command.RightButton ? "right " : "left "); };
    const auto point = [&] { return std::to_string(command.X) + ' ' + std::to_string(command.Y); };
    switch (command.Verb) {
    case TScriptVerb::Hold:
    case TScriptVerb::Release:
        line += command.Verb == TScriptVerb::Hold ? "hold" : "release";
        for (int key : command.Keys)
            line += ' ' + std::to_string(key);
        break;
    case TScriptVerb::Char:
        line += "char " + CharacterText(command.Character);
        break;
    case TScriptVerb::FunctionKey:
        // Subtracting VK_F1 and adding 1 turns VK_F1 + 4 back into "F5".
        line += "fkey F" + std::to_string(command.VirtualKey - VK_F1 + 1) + (command.Repeat ? " repeat" : "");
        break;
    case TScriptVerb::MouseDown:
        line += "mousedown " + button() + point();
        break;
    case TScriptVerb::MouseMove:
        line += "mousemove " + point();
        break;
    case TScriptVerb::MouseRelativeMove:
        line += "mouserel " + point();
        break;
    case TScriptVerb::MouseUp:
        line += "mouseup " + button() + point();
        break;
    case TScriptVerb::Wheel:
        line += "wheel " + std::to_string(command.WheelDelta);
        break;
    case TScriptVerb::Time:
        line += "time " + TimeText(command.ElapsedMs) + ' ' + TimeText(command.ControlDt);
        break;
    case TScriptVerb::Joystick:
        line += "joystick " + std::to_string(command.Axes) + ' ' + std::to_string(command.Buttons) + ' ' +
                std::to_string(command.Hats) + ' ' + NameText(command.JoystickName);
        break;
    case TScriptVerb::Axis:
    case TScriptVerb::Button:
    case TScriptVerb::Hat:
        line += command.Verb == TScriptVerb::Axis     ? "axis "
                : command.Verb == TScriptVerb::Button ? "button "
                                                      : "hat ";
        line += std::to_string(command.Index) + ' ' + std::to_string(command.Value);
        break;
    case TScriptVerb::Unplug:
        line += "unplug";
        break;
    case TScriptVerb::Close:
        line += "close";
        break;
    }
    return line;
}
