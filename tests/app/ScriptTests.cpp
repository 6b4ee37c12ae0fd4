// The script reader: every verb, frame order, and a clear error naming file and line.
#include "app/Script.h"

#include "platform/Keyboard.h"

#include <gtest/gtest.h>

TEST(Script, ReadsEveryVerbInFrameOrder) {
    const std::string text = "# a comment line\n"
                             "5 hold PageUp insert 65   # trailing comment\n"
                             "2 char p\n"
                             "\n"
                             "2 char 27\r\n"
                             "3 char \xC3\xA9\n" // e acute in UTF-8
                             "4 fkey F12\n"
                             "6 mousedown right 10 -20\n"
                             "6 mousemove 14 -20\n"
                             "7 mouseup left 1 2\n"
                             "8 wheel -240\n"
                             "9 release Space\n";
    const std::vector<TScriptCommand> commands = ParseScript(text, "s.txt");
    // Twelve text lines, less one comment line and one blank line, leave 10 commands.
    ASSERT_EQ(commands.size(), 10u);
    EXPECT_EQ(commands[0].Frame, 2);
    EXPECT_EQ(commands[0].Character, 'p');
    // A number of more than one digit is a character code: 27 gives ESC.
    EXPECT_EQ(commands[1].Character, '\x1B');
    EXPECT_EQ(commands[1].Line, 5);
    // The UTF-8 bytes C3 A9 read as the single character 0xE9.
    EXPECT_EQ(commands[2].Character, '\xE9');
    EXPECT_EQ(commands[3].Verb, TScriptVerb::FunctionKey);
    EXPECT_EQ(commands[3].VirtualKey, VK_F12);
    EXPECT_EQ(commands[4].Verb, TScriptVerb::Hold);
    EXPECT_EQ(commands[4].Keys, (std::vector<int>{VK_PRIOR, VK_INSERT, 65}));
    EXPECT_EQ(commands[5].Verb, TScriptVerb::MouseDown);
    EXPECT_TRUE(commands[5].RightButton);
    EXPECT_EQ(commands[5].Y, -20);
    EXPECT_EQ(commands[6].Verb, TScriptVerb::MouseMove);
    EXPECT_FALSE(commands[7].RightButton);
    EXPECT_EQ(commands[8].WheelDelta, -240);
    EXPECT_EQ(commands[9].Keys, std::vector<int>{VK_SPACE});
}

TEST(Script, MalformedLinesNameFileAndLine) {
    struct TCase {
        const char* Text;
        const char* Message;
    };
    // Each message is checked as a substring, so a case may give only the part that matters.
    const TCase cases[] = {
        {"1 char p\n2 jump\n", "script [s.txt] line 2: unknown verb 'jump'"},
        {"0 char p\n", "script [s.txt] line 1: the frame must be a whole number from 1"},
        {"x char p\n", "script [s.txt] line 1: the frame must be"},
        {"3\n", "script [s.txt] line 1: a verb must follow the frame"},
        {"3 hold\n", "line 1: hold needs at least one key"},
        {"3 hold Shift\n", "line 1: unknown key 'Shift'"},
        {"3 hold 256\n", "line 1: a key number must be a whole number from 0 to 255"},
        {"3 char ab\n", "line 1: char takes one character or a character code"},
        {"3 char 300\n", "line 1: a character code must be"},
        {"3 fkey F13\n", "line 1: fkey takes F1 to F12"},
        {"3 fkey F05\n", "line 1: fkey takes F1 to F12"},
        {"3 fkey F5 again\n", "line 1: expected '<frame> fkey F1..F12 [repeat]'"},
        {"3 time 12\n", "line 1: expected '<frame> time MS CONTROL'"},
        {"3 time -1 2\n", "line 1: the frame time must be a number from 0"},
        {"3 time 1 nan\n", "line 1: the control time must be a number from 0"},
        {"3 time 1e30 1\n", "line 1: the frame time must be a number from 0"},
        {"3 joystick 2 2 0\n", "line 1: expected '<frame> joystick AXES BUTTONS HATS NAME'"},
        {"3 joystick 2 256 0 pad\n", "line 1: the button count must be a whole number from 0 to 255"},
        {"3 joystick 2 2 0 bad%4\n", "line 1: a name's % must be followed by two hex digits"},
        {"3 joystick 2 2 0 a%00b\n", "line 1: a name cannot hold a zero byte"},
        {"3 axis 0 40000\n", "line 1: an axis value must be a whole number from -32768 to 32767"},
        {"3 button 1 2\n", "line 1: a button state must be a whole number from 0 to 1"},
        {"3 hat 0 16\n", "line 1: a hat value must be a whole number from 0 to 15"},
        {"3 close now\n", "line 1: expected '<frame> close'"},
        {"3 unplug 1\n", "line 1: expected '<frame> unplug'"},
        {"3 mousedown middle 1 2\n", "line 1: the button is left or right"},
        {"3 mousemove 1\n", "line 1: expected '<frame> mousemove X Y'"},
        {"\n\n3 wheel up\n", "line 3: the wheel delta must be"},
    };
    // Every text must throw EScriptError. A silent parse is a failure, and any other exception
    // escapes the test.
    for (const TCase& c : cases) {
        try {
            ParseScript(c.Text, "s.txt");
            ADD_FAILURE() << "no error for " << c.Text;
        } catch (const EScriptError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
    // A missing file raises the same error type as a malformed line.
    EXPECT_THROW(ReadScriptFile("/no/such/script.txt"), EScriptError);
}

// What the recorder writes, ParseScript reads back to the same commands: every verb, the
// floats bit for bit, names and characters the script syntax would otherwise cut or comment.
TEST(Script, EveryCommandFormatsToALineThatReadsBack) {
    std::vector<TScriptCommand> commands;
    // Each command gets frame index + 1, so sorting by frame keeps the order in which they were
    // added.
    const auto add = [&](TScriptVerb verb, auto set) {
        TScriptCommand command;
        command.Frame = static_cast<int>(commands.size()) + 1;
        command.Verb = verb;
        set(command);
        commands.push_back(command);
    };
    // Key codes 0 and 255 are the ends of the accepted range.
    add(TScriptVerb::Hold, [](TScriptCommand& c) { c.Keys = {VK_PRIOR, 65, 0, 255}; });
    add(TScriptVerb::Release, [](TScriptCommand& c) { c.Keys = {VK_SPACE}; });
    // '#', ' ', '\0' and bytes above 127 would otherwise start a comment, split the line or be
    // lost. The formatter must encode them.
    for (const char character : {'p', '#', ' ', '7', '\x1B', '\xE9', '\x80', '\0'})
        add(TScriptVerb::Char, [&](TScriptCommand& c) { c.Character = character; });
    for (int key = VK_F1; key <= VK_F12; ++key)
        add(TScriptVerb::FunctionKey,
            [&](TScriptCommand& c) { c.VirtualKey = key, c.Repeat = key == VK_F5; });
    add(TScriptVerb::MouseDown, [](TScriptCommand& c) { c.RightButton = true, c.X = -5, c.Y = 700; });
    add(TScriptVerb::MouseMove, [](TScriptCommand& c) { c.X = 1023, c.Y = 0; });
    add(TScriptVerb::MouseRelativeMove, [](TScriptCommand& c) { c.X = -40, c.Y = 7; });
    add(TScriptVerb::MouseUp, [](TScriptCommand& c) { c.X = 3, c.Y = 4; });
    add(TScriptVerb::Wheel, [](TScriptCommand& c) { c.WheelDelta = -360; });
    // Values such as 16.6666679f and 1e-7 need enough digits to read back bit for bit.
    for (const float ms : {0.0f, 12.0f, 16.6666679f, 1.0e-7f, 249.999985f})
        add(TScriptVerb::Time, [&](TScriptCommand& c) { c.ElapsedMs = ms, c.ControlDt = ms / 10.0f; });
    // The names include empty, a lone "-", '%', '#', a tab and UTF-8, all cases the name escaping
    // must carry.
    for (const char* name : {"Logitech Extreme 3D", "", "-", "100% #1\tpad", "Manette \xC3\xA9"})
        add(TScriptVerb::Joystick,
            [&](TScriptCommand& c) { c.JoystickName = name, c.Axes = 6, c.Buttons = 12, c.Hats = 1; });
    add(TScriptVerb::Axis, [](TScriptCommand& c) { c.Index = 1, c.Value = -32768; });
    add(TScriptVerb::Button, [](TScriptCommand& c) { c.Index = 11, c.Value = 1; });
    add(TScriptVerb::Hat, [](TScriptCommand& c) { c.Index = 0, c.Value = 0x0C; });
    add(TScriptVerb::Unplug, [](TScriptCommand&) {});
    add(TScriptVerb::Close, [](TScriptCommand&) {});

    std::string text;
    for (TScriptCommand& command : commands) {
        text += FormatScriptCommand(command) + "\n";
        // ParseScript numbers lines from 1, and frame n sits on line n, so the expected commands
        // carry the line the parser will report.
        command.Line = command.Frame; // one line each, in frame order
    }
    const std::vector<TScriptCommand> read = ParseScript(text, "recorded.script");
    ASSERT_EQ(read.size(), commands.size()) << text;
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], commands[i]) << "line " << i + 1 << ": " << FormatScriptCommand(commands[i]);
}
