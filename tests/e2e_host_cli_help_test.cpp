// The demo host's --help and --version, run as a separate process: the usage text in Chinese, with
// an English line under each entry outside a Chinese locale, and the one version of the build.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QStringList>

#include "support/HostProcess.h"

namespace {

const char* const kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the locale variables for the host's run and puts the test's own back afterwards.
class LocaleForHost {
public:
    LocaleForHost(const char* all, const char* messages, const char* lang) {
        const char* values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) {
            const char* name = kLocaleVariables[i];
            saved_.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                             : std::nullopt);
            if (values[i])
                qputenv(name, values[i]);
            else
                qunsetenv(name);
        }
    }
    ~LocaleForHost() {
        for (int i = 0; i < 3; ++i) {
            if (saved_[i])
                qputenv(kLocaleVariables[i], *saved_[i]);
            else
                qunsetenv(kLocaleVariables[i]);
        }
    }

private:
    std::vector<std::optional<QByteArray>> saved_;
};

bool IsAscii(const QString& line) {
    for (const QChar c : line)
        if (c.unicode() > 0x7f) return false;
    return true;
}

// An entry of the usage text starts at a line that is not indented past its options; the lines
// indented further continue it.
struct Entry {
    QString first;
    int englishLines = 0;
};

std::vector<Entry> Entries(const QString& usage) {
    std::vector<Entry> entries;
    for (const QString& line : usage.split('\n', Qt::SkipEmptyParts)) {
        const bool english = IsAscii(line);
        if (!line.startsWith("   ") && !english) {
            entries.push_back({line});
        } else if (english) {
            if (entries.empty()) entries.push_back({"(before any entry)"});
            ++entries.back().englishLines;
        }
    }
    return entries;
}

struct LocaleCase {
    const char* name;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    bool english;
};
void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

class HelpLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(HelpLocaleTest, GivesEachEntryAnEnglishLineOnlyOutsideAChineseLocale) {
    const LocaleCase& c = GetParam();
    const LocaleForHost locale(c.lcAll, c.lcMessages, c.lang);
    const HostRun run = RunHost({"--help"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("用法："))) << run.out.toStdString();
    const std::vector<Entry> entries = Entries(run.out);
    ASSERT_GE(entries.size(), 10u) << run.out.toStdString();
    for (const Entry& entry : entries) {
        EXPECT_EQ(entry.englishLines, c.english ? 1 : 0) << entry.first.toStdString() << "\n"
                                                         << run.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, HelpLocaleTest,
    ::testing::Values(LocaleCase{"ChineseLang", nullptr, nullptr, "zh_CN.UTF-8", false},
                      LocaleCase{"TaiwanLang", nullptr, nullptr, "zh_TW.UTF-8", false},
                      LocaleCase{"CLang", nullptr, nullptr, "C", true},
                      LocaleCase{"EnglishLang", nullptr, nullptr, "en_US.UTF-8", true},
                      LocaleCase{"NoLocaleSet", nullptr, nullptr, nullptr, true},
                      LocaleCase{"EmptyLang", nullptr, nullptr, "", true},
                      LocaleCase{"LcAllOverLang", "en_US.UTF-8", nullptr, "zh_CN.UTF-8", true},
                      LocaleCase{"LcAllChinese", "zh_CN.UTF-8", "C", "C", false},
                      LocaleCase{"LcMessagesOverLang", nullptr, "zh_CN.UTF-8", "C", false},
                      LocaleCase{"EmptyLcAllIsSkipped", "", "C", "zh_CN.UTF-8", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostCliUsageTest, WrongCommandLineGetsTheEnglishLinesToo) {
    const LocaleForHost locale(nullptr, nullptr, "C");
    const HostRun run = RunHost({"--bogus"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Usage: kelvane-host")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Exit codes:")) << run.err.toStdString();
}

TEST(HostCliVersionTest, PrintsTheBuildsVersionAndExits) {
    const HostRun run = RunHost({"--version"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.toStdString(), std::string("kelvane-host ") + KELVANE_VERSION + "\n");
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST(HostCliVersionTest, TakesNoValue) {
    const HostRun run = RunHost({"--version=1"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
}

}  // namespace
