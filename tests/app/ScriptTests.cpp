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
    ASSERT_EQ(commands.size(), 10u);
    EXPECT_EQ(commands[0].Frame, 2);
    EXPECT_EQ(commands[0].Character, 'p');
    EXPECT_EQ(commands[1].Character, '\x1B');
    EXPECT_EQ(commands[1].Line, 5);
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
        {"3 fkey F1\n", "line 1: fkey takes F5 or F12"},
        {"3 mousedown middle 1 2\n", "line 1: the button is left or right"},
        {"3 mousemove 1\n", "line 1: expected '<frame> mousemove X Y'"},
        {"\n\n3 wheel up\n", "line 3: the wheel delta must be"},
    };
    for (const TCase& c : cases) {
        try {
            ParseScript(c.Text, "s.txt");
            ADD_FAILURE() << "no error for " << c.Text;
        } catch (const EScriptError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(ReadScriptFile("/no/such/script.txt"), EScriptError);
}
