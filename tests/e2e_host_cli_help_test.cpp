// The demo host's --help and --version, run as a separate process: the usage text in Chinese, with
// an English line under each entry outside a Chinese locale, and the one version of the build.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "support/HostProcess.h"

namespace {

// Order matters: both loops in LocaleForHost pair entry i with constructor argument i, and both
// stop at 3, so a new variable needs a new argument and a new bound. It is also the POSIX order of
// precedence, strongest first.
const char* const kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the locale variables for the host's run and puts the test's own back afterwards.
class LocaleForHost {
public:
    // A null argument unsets the variable, while "" sets it to an empty value; the cases below
    // need both. Keep the object in a named local until RunHost has returned, since a temporary
    // would put the old values back at the end of its own statement.
    LocaleForHost(const char* all, const char* messages, const char* lang) {
        const char* values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) {
            const char* name = kLocaleVariables[i];
            // An optional, because qgetenv alone gives an empty array both for an unset variable
            // and for one set to nothing, and the destructor has to restore whichever it was.
            saved_.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                             : std::nullopt);
            if (values[i])
                qputenv(name, values[i]);
            else
                qunsetenv(name);
        }
    }
    // Runs as well when a failed ASSERT returns from the test early, so one case's locale does not
    // leak into the next.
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

// Stands in for "is an English line": one Chinese character or full-width punctuation mark makes a
// line non-English. An empty line counts as ASCII, but the caller has already dropped those.
bool IsAscii(const QString& line) {
    for (const QChar c : line)
        if (c.unicode() > 0x7f) return false;
    return true;
}

// An entry of the usage text starts at a line that is not indented past its options; the lines
// indented further continue it.
struct Entry {
    // The opening line as printed, used to name the entry in a failure message.
    QString first;
    int englishLines = 0;
};

// Sorts lines three ways. A non-ASCII line with fewer than three leading spaces opens an entry, so
// "  --db PATH  …" with Chinese text does. An ASCII line at any indentation counts as English for
// the entry above it. A non-ASCII line indented by three or more is a continuation and is skipped.
// An option line without any Chinese would therefore be counted as the previous entry's English
// line.
std::vector<Entry> Entries(const QString& usage) {
    std::vector<Entry> entries;
    for (const QString& line : usage.split('\n', Qt::SkipEmptyParts)) {
        const bool english = IsAscii(line);
        if (!line.startsWith("   ") && !english) {
            entries.push_back({line});
        } else if (english) {
            // back() on an empty vector is undefined, so English text ahead of the first entry
            // gets a placeholder to be counted under.
            if (entries.empty()) entries.push_back({"(before any entry)"});
            ++entries.back().englishLines;
        }
    }
    return entries;
}

// Null leaves a variable unset and "" sets it empty. The name becomes part of the gtest test name,
// so it must be unique and hold just letters, digits and underscores.
struct LocaleCase {
    const char* name;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    bool english;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it a failure would show the raw bytes of the struct, pointers included.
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
    // A floor against a vacuous pass: if the parsing found no entries, the loop below would check
    // nothing.
    ASSERT_GE(entries.size(), 10u) << run.out.toStdString();
    for (const Entry& entry : entries) {
        // Exactly one, so a doubled translation fails just as a missing one does.
        EXPECT_EQ(entry.englishLines, c.english ? 1 : 0) << entry.first.toStdString() << "\n"
                                                         << run.out.toStdString();
    }
}

// The first variable that is set and not empty decides. In EmptyLcAllIsSkipped, LC_ALL is "" and
// passed over, LC_MESSAGES is C and wins, and the Chinese LANG is not reached, so English lines
// are expected. With nothing usable set, as in NoLocaleSet and EmptyLang, the result is the same
// as for C.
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

struct WrongLineCase {
    const char* name;
    const char* lang;
    bool english;
};
void PrintTo(const WrongLineCase& c, std::ostream* os) {
    *os << c.name;
}

class WrongCommandLineTest : public ::testing::TestWithParam<WrongLineCase> {};

// A wrong command line gets the one line that says what is wrong and a pointer to --help, with an
// English line outside a Chinese locale; not the whole usage text.
TEST_P(WrongCommandLineTest, SaysWhatIsWrongAndPointsToHelp) {
    const LocaleForHost locale(nullptr, nullptr, GetParam().lang);
    const HostRun run = RunHost({"--bogus"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    // The whole of stderr is compared, blank lines aside, so printing the usage text after the
    // message would fail here.
    QStringList expected = {"kelvane-host: 未知选项 --bogus",
                            "请用 kelvane-host --help 查看全部选项。"};
    if (GetParam().english) expected << "Try kelvane-host --help for all options.";
    EXPECT_EQ(run.err.split('\n', Qt::SkipEmptyParts), expected) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locales, WrongCommandLineTest,
                         ::testing::Values(WrongLineCase{"Chinese", "zh_CN.UTF-8", false},
                                           WrongLineCase{"C", "C", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --help ends with where to report problems: the package's maintainer.
TEST(HostCliUsageTest, HelpNamesWhereToReportProblems) {
    // The locale is fixed to Chinese because the test looks at the last line; elsewhere the last
    // entry's English line could take that place.
    const LocaleForHost locale(nullptr, nullptr, "zh_CN.UTF-8");
    const HostRun run = RunHost({"--help"});
    ASSERT_TRUE(run.finished);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(),
              QString::fromUtf8("请向 KelvaneA 的开发者报告问题：") + KELVANE_MAINTAINER);
    // The comparison above holds for whatever value the build supplies, so the value itself is
    // checked here.
    EXPECT_FALSE(QString(KELVANE_MAINTAINER).contains("localhost"));
}

// The options --help lists: "  --db PATH  …", "  -h, --help  …".
QStringList OptionsInHelp(const QString& help) {
    QStringList options;
    // Exactly two spaces and then a hyphen, which keeps out continuation lines indented further. "
    // -h, --help  …" yields "-h" and "--help"; "  --db PATH  …" yields "--db" and leaves group 2
    // empty. Names are matched as lowercase letters and hyphens, so an option with a digit would
    // be cut short.
    static const QRegularExpression entry(R"(^  (-[-a-z]+)(?:, (-[-a-z]+))?)");
    for (const QString& line : help.split('\n')) {
        const QRegularExpressionMatch match = entry.match(line);
        for (int i = 1; i <= 2; ++i)
            if (match.hasMatch() && !match.captured(i).isEmpty()) options << match.captured(i);
    }
    return options;
}

// The SYNOPSIS section of a manual page, with roff's "\-" read as "-".
QString Synopsis(const QString& page, const QString& heading) {
    // An unreadable page and a missing heading both give an empty string, which the caller must
    // reject before searching it.
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll()).replace("\\-", "-");
    // The newline in the pattern keeps a longer heading that begins with the same words from
    // matching.
    const qsizetype start = text.indexOf(".SH " + heading + "\n");
    if (start < 0) return {};
    // The section runs to the next .SH line; without one, a length of -1 makes mid() take the rest
    // of the page.
    const qsizetype end = text.indexOf("\n.SH ", start + 1);
    return text.mid(start, end < 0 ? -1 : end - start);
}

struct ManPage {
    const char* name;
    const char* path;  // under the built man pages
    // Must equal the text after ".SH " in that page, in the page's own language.
    const char* heading;
};
void PrintTo(const ManPage& c, std::ostream* os) {
    *os << c.name;
}

class ManSynopsisTest : public ::testing::TestWithParam<ManPage> {};

// Checks one direction: each option of the help must be in the synopsis, but an option that stands
// in the synopsis alone goes unnoticed.
TEST_P(ManSynopsisTest, ListsEveryOptionOfTheHelp) {
    const HostRun run = RunHost({"--help"});
    ASSERT_TRUE(run.finished);
    const QStringList options = OptionsInHelp(run.out);
    ASSERT_GE(options.size(), 10) << run.out.toStdString();
    const QString synopsis = Synopsis(QString(KELVANE_MAN_PAGES) + "/" + GetParam().path,
                                      QString::fromUtf8(GetParam().heading));
    ASSERT_FALSE(synopsis.isEmpty()) << GetParam().path;
    for (const QString& option : options) {
        // The lookarounds demand a whole option. A plain search for "-h" would succeed inside
        // "--help"; here the hyphen in front of it rules that out.
        const QRegularExpression word("(?<![-\\w])" + QRegularExpression::escape(option) +
                                      "(?![-\\w])");
        EXPECT_TRUE(synopsis.contains(word)) << option.toStdString() << " missing from\n"
                                             << synopsis.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManSynopsisTest,
                         ::testing::Values(ManPage{"English", "kelvane-host.1", "SYNOPSIS"},
                                           ManPage{"Chinese", "zh_CN/kelvane-host.1", "用法"}),
                         [](const auto& info) { return std::string(info.param.name); });

// In the form of GNU programs: name and version, copyright, licence, no warranty; each line in
// Chinese, the licence named as it names itself, and outside a Chinese locale the English line
// under each.
struct VersionCase {
    const char* name;
    const char* lang;
    std::vector<QString> lines;  // after the name and version
};

class HostCliVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(HostCliVersionTest, PrintsTheBuildsVersionCopyrightAndLicence) {
    const LocaleForHost locale(nullptr, nullptr, GetParam().lang);
    const HostRun run = RunHost({"--version"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // Checked on the raw text, since the split below drops the empty piece after the last newline
    // and would hide its absence.
    EXPECT_TRUE(run.out.endsWith('\n'));
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    const std::vector<QString>& expected = GetParam().lines;
    // Must be fatal, as the loop indexes lines by the size of expected. The extra one is the name
    // and version line: 3 expected lines make 4 in Chinese, 6 make 7 elsewhere.
    ASSERT_EQ(static_cast<std::size_t>(lines.size()), expected.size() + 1) << run.out.toStdString();
    EXPECT_EQ(lines[0], QString("kelvane-host (KelvaneA) ") + KELVANE_VERSION);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[static_cast<qsizetype>(i) + 1], expected[i]);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Locales, HostCliVersionTest,
    ::testing::Values(
        VersionCase{"Chinese",
                    "zh_CN.UTF-8",
                    {"版权所有 (C) 2026 The KelvaneA developers",
                     "许可证：Apache License 2.0 <https://www.apache.org/licenses/LICENSE-2.0>",
                     "在适用法律允许的范围内，本软件不附带任何担保。"}},
        VersionCase{"Other",
                    "C",
                    {"版权所有 (C) 2026 The KelvaneA developers",
                     "Copyright (C) 2026 The KelvaneA developers",
                     "许可证：Apache License 2.0 <https://www.apache.org/licenses/LICENSE-2.0>",
                     "License: Apache License 2.0 <https://www.apache.org/licenses/LICENSE-2.0>",
                     "在适用法律允许的范围内，本软件不附带任何担保。",
                     "There is NO WARRANTY, to the extent permitted by law."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostCliVersionOptionTest, TakesNoValue) {
    // A value given to an option that takes none is a usage error with status 2, not a version
    // printout with status 0.
    const HostRun run = RunHost({"--version=1"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
}

}  // namespace
