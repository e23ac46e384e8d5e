#include "VintrelCore/command/URLScheme.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

using namespace VintrelCore;
using URLScheme::Command;
using URLScheme::parse;
using namespace std::string_view_literals;

namespace {

void expectEach(const std::vector<std::string_view>& addresses, const std::optional<Command>& command) {
    for (const std::string_view address : addresses) {
        EXPECT_EQ(parse(address), command) << address;
    }
}

} // namespace

TEST(URLScheme, hasItsName) {
    EXPECT_EQ(URLScheme::scheme, "vintrel");
    EXPECT_LT(Command::clean, Command::scan);
}

TEST(URLScheme, theWordIsTheHost) {
    expectEach({"vintrel://scan", "vintrel://scan/"}, Command::scan);
    expectEach({"vintrel://clean", "vintrel://clean/"}, Command::clean);
}

TEST(URLScheme, withoutAHostTheWordIsTheFirstPieceOfThePath) {
    expectEach({"vintrel:scan", "vintrel:/scan", "vintrel:///scan", "vintrel:////scan//", "vintrel:scan/"},
               Command::scan);
    expectEach({"vintrel:clean", "vintrel:/clean", "vintrel:///clean", "vintrel:///clean/scan"},
               Command::clean);
}

TEST(URLScheme, caseDoesNotMatter) {
    expectEach({"VINTREL://Scan", "Vintrel:SCAN", "vInTrEl:///sCaN"}, Command::scan);
    expectEach({"vintrel://Clean", "VINTREL:CLEAN"}, Command::clean);
}

TEST(URLScheme, whatFollowsTheWordDoesNotMatter) {
    expectEach({"vintrel://clean/now?x=1", "vintrel://clean?scan", "vintrel://clean#scan",
                "vintrel://clean/scan#a?b", "vintrel:clean?x=%20#y", "vintrel:///clean/../scan"},
               Command::clean);
    expectEach({"vintrel://scan?", "vintrel://scan#", "vintrel://scan/?#", "vintrel:scan/clean"},
               Command::scan);
}

TEST(URLScheme, userAndPortAreNoPartOfTheHost) {
    expectEach({"vintrel://me@scan", "vintrel://me:secret@scan/x", "vintrel://scan:80",
                "vintrel://scan:80/clean", "vintrel://me@scan:80?x", "vintrel://scan:", "vintrel://@scan"},
               Command::scan);
    expectEach({"vintrel://scan@clean", "vintrel://scan:clean@clean"}, Command::clean);
}

TEST(URLScheme, aHostGoesBeforeThePath) {
    expectEach({"vintrel://other/scan", "vintrel://localhost/clean", "vintrel://[::1]/scan"}, std::nullopt);
}

TEST(URLScheme, withoutAWordThereIsNoCommand) {
    expectEach({"vintrel:", "vintrel:/", "vintrel://", "vintrel:///", "vintrel:////", "vintrel:?scan",
                "vintrel:#scan", "vintrel://?scan", "vintrel://#clean", "vintrel:///?clean"},
               std::nullopt);
}

TEST(URLScheme, otherWordsAreNoCommand) {
    expectEach({"vintrel://rescan", "vintrel://scanner", "vintrel://scan.now", "vintrel://clean.",
                "vintrel:scan,", "vintrel://cleanscan", "vintrel://s-can", "vintrel:clean;now",
                "vintrel:other/scan", "vintrel:me@scan", "vintrel:scan:80"},
               std::nullopt);
}

TEST(URLScheme, escapedLettersAreLetters) {
    expectEach({"vintrel://%63lean", "vintrel://%63%6C%65%61%6e", "vintrel:///clea%4E", "vintrel:%43lean/x"},
               Command::clean);
    expectEach({"vintrel://s%63an:80", "VINTREL:///%53CAN?x=%20"}, Command::scan);
}

TEST(URLScheme, escapesThatMakeAnotherWordOrNoneGiveNoCommand) {
    expectEach({"vintrel://clean%", "vintrel://clean%2", "vintrel://%6", "vintrel://%zzclean",
                "vintrel://%+3lean", "vintrel://%-3lean", "vintrel://%6glean", "vintrel://%2563lean",
                "vintrel://clean%00", "vintrel://clean%2Fnow", "vintrel://%20scan", "vintrel:%2Fscan",
                "vintrel://clean%3A80", "vintrel://me%40scan", "%76intrel://scan"},
               std::nullopt);
}

TEST(URLScheme, otherSchemesGiveNoCommand) {
    expectEach({"vintrelx://scan", "xvintrel://scan", "vintre://scan", "http://scan", "http://vintrel/scan",
                "vintrel+x://scan", "x-vintrel://scan", "file:///scan", "mailto:scan"},
               std::nullopt);
}

TEST(URLScheme, whatHasNoSchemeGivesNoCommand) {
    expectEach({"", ":", "://scan", "scan", "/scan", "//scan", "vintrel", "vintrel/scan", "vintrel//scan",
                "?vintrel:scan", "#vintrel:scan", "/vintrel:scan", "vintrel%3Ascan"},
               std::nullopt);
}

TEST(URLScheme, spacesAreNoPartOfAnAddress) {
    expectEach({" vintrel://scan", "vintrel://scan ", "vintrel ://scan", "vintrel: //scan", "vintrel:// scan",
                "vintrel://sc an", "\tvintrel://scan", "vintrel://scan\n", "vintrel:scan\r", "vintrel: scan"},
               std::nullopt);
}

TEST(URLScheme, bytesThatNoAddressHoldsGiveNoCommand) {
    expectEach({"vintrel://scan\0"sv, "vintrel\0://scan"sv,
                "vintrel://sc\x01"
                "an",
                "vintrel://sc\xc3\xa4n", "vintrel://\xff", "vintrel://s\\can", "vintrel:\\\\scan",
                "vintrel://\"scan\"", "vintrel://<scan>"},
               std::nullopt);
}

TEST(URLScheme, lettersThatLookAlikeAreOthers) {
    expectEach({"v\xc4\xb0ntrel://scan", "v\xc4\xb1ntrel://scan",
                "vintrel://\xc5\xbf"
                "can",
                "vintrel://\xef\xbd\x93"
                "can"},
               std::nullopt);
}

TEST(URLScheme, aPortThatIsNoNumberIsNoAddress) {
    expectEach({"vintrel://scan:abc", "vintrel://scan:8o", "vintrel://scan:-1"}, std::nullopt);
}

TEST(URLScheme, veryLongAddressesAreReadToo) {
    EXPECT_EQ(parse("vintrel://clean/" + std::string(1'000'000, 'x')), Command::clean);
    EXPECT_EQ(parse("vintrel:" + std::string(1'000'000, '/') + "scan"), Command::scan);
    EXPECT_EQ(parse("vintrel://" + std::string(1'000'000, 'a')), std::nullopt);
}
