// The client dataset: loading, moving, editing, posting, locating and field conversions.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ClientDataSet.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "support/DecimalSeparatorScope.h"

namespace platform {
namespace {

using namespace std::string_literals;

// Counts notifications; UpdateRecord can run a write-back like a bound edit does.
class RecordingObserver : public DataSetObserver {
public:
    // The count goes up before the hook runs, so a hook that throws is still counted. An unset
    // hook is skipped because calling an empty std::function throws.
    void UpdateRecord() override {
        ++updates;
        if (onUpdate) onUpdate();
    }
    void DataChanged() override { ++changes; }
    void DataSetDestroyed() override { ++destroyed; }

    int updates = 0;
    int changes = 0;
    int destroyed = 0;
    // Runs inside the dataset's notification, so whatever it captures must live until the last
    // post that can reach it. Empty by default, which makes the observer a plain counter.
    std::function<void()> onUpdate;
};

// The tests lean on the exact cells: U2 has no HYMJ, U3 has neither QKMC nor N, and 1e-5 is there
// because its text form is 1E-5. Changing a row changes what many tests expect by position.
Packet UnitsPacket() {
    Packet packet;
    packet.fields = {{"JSDY_ID", FieldType::String, 14},
                     {"QKMC", FieldType::String, 60},
                     {"N", FieldType::Int32, 0},
                     {"HYMJ", FieldType::Float, 0}};
    // Cells stand in the order of the fields and carry the field's own type. LoadPacket refuses a
    // row with a missing cell or a text in a number field, as BadPacketLeavesTheDatasetUnchanged
    // shows.
    packet.rows = {{"U1"s, "一区"s, std::int64_t{1}, 234.5},
                   {"U2"s, "二区"s, std::int64_t{2}, Value()},
                   {"U3"s, Value(), Value(), 1e-5}};
    return packet;
}

class DataSetTest : public ::testing::Test {
protected:
    // The observer joins before the load, so the load's own notifications are counted as well.
    // Tests that need exact counts set the counters to 0 first.
    void SetUp() override {
        data.AddObserver(&observer);
        data.SetXMLData(WritePacket(UnitsPacket()));
    }
    // Members are destroyed in reverse order, so the observer goes before the dataset. Still
    // registered, it would be told of the dataset's destruction after its own end.
    void TearDown() override { data.RemoveObserver(&observer); }

    std::string Id() { return data.FieldByName("JSDY_ID").AsString(); }

    // Expects an error of the given type whose message contains the given text.
    template <typename Error>
    void ExpectError(const std::function<void()>& action, const std::string& text) {
        // Error cannot be deduced from the arguments, so each caller names it. An exception of
        // another type is not caught here and fails the test through the framework. The text may
        // be any part of the message, for example just the field name.
        try {
            action();
            ADD_FAILURE() << "no error, expected one containing " << text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }

    // Declared before the dataset, so the point is in force before the first load and until the
    // dataset is gone. Texts such as "234.5" below depend on it.
    DecimalSeparatorScope separator{'.'};
    ClientDataSet data{"cds_work"};
    RecordingObserver observer;
};

TEST_F(DataSetTest, LoadOpensOnTheFirstRow) {
    EXPECT_TRUE(data.Active());
    EXPECT_EQ(data.State(), DataSetState::Browse);
    EXPECT_EQ(data.RecordCount(), 3);
    // Record numbers start at 1; 0 is kept for a set without rows.
    EXPECT_EQ(data.RecNo(), 1);
    EXPECT_TRUE(data.Bof());
    EXPECT_FALSE(data.Eof());
    EXPECT_EQ(data.FieldCount(), 4);
    EXPECT_EQ(data.Fields(1).FieldName(), "QKMC");
    EXPECT_EQ(data.Fields(0).Size(), 14);
    EXPECT_EQ(data.Fields(3).DataType(), FieldType::Float);
    EXPECT_EQ(Id(), "U1");
    EXPECT_GT(observer.changes, 0);
}

// Eof turns true only when Next is called on the last row, not on arriving there. That is why the
// usual loop still visits U3, and why the current row is still U3 after it.
TEST_F(DataSetTest, NextWalksToEofAndStaysOnTheLastRow) {
    std::string seen;
    for (data.First(); !data.Eof(); data.Next()) seen += Id() + ";";
    EXPECT_EQ(seen, "U1;U2;U3;");
    EXPECT_EQ(Id(), "U3");
    data.First();
    EXPECT_FALSE(data.Eof());
    EXPECT_EQ(Id(), "U1");
}

TEST_F(DataSetTest, EmptyDatasetIsAtEofAndBof) {
    Packet empty = UnitsPacket();
    empty.rows.clear();
    data.LoadPacket(empty);
    EXPECT_TRUE(data.Eof());
    EXPECT_TRUE(data.Bof());
    EXPECT_EQ(data.RecordCount(), 0);
    EXPECT_EQ(data.RecNo(), 0);
    // With no current row, reading gives null or empty text, whereas Edit throws because there is
    // nothing to change.
    EXPECT_TRUE(data.FieldByName("N").IsNull());
    EXPECT_EQ(data.FieldByName("QKMC").AsString(), "");
    data.Next();
    EXPECT_TRUE(data.Eof());
    ExpectError<EDatabaseError>([&] { data.Edit(); }, "cds_work");
}

TEST_F(DataSetTest, TextFormsOfEachType) {
    data.Next();
    data.Next();
    EXPECT_EQ(data.FieldByName("QKMC").AsString(), "");
    EXPECT_EQ(data.FieldByName("N").AsString(), "");
    // A null reads as 0, so only IsNull tells it from a stored 0.
    EXPECT_EQ(data.FieldByName("N").AsInteger(), 0);
    EXPECT_EQ(data.FieldByName("HYMJ").AsString(), "1E-5");
    data.First();
    EXPECT_EQ(data.FieldByName("QKMC").AsString(), "一区");
    EXPECT_EQ(data.FieldByName("N").AsString(), "1");
    EXPECT_EQ(data.FieldByName("HYMJ").AsString(), "234.5");
    // The separator is applied when the text is asked for, not when the row is loaded: the same
    // stored 234.5 now reads with a comma.
    const DecimalSeparatorScope comma(',');
    EXPECT_EQ(data.FieldByName("HYMJ").AsString(), "234,5");
}

TEST_F(DataSetTest, AppendPostsThePendingRowFirst) {
    data.Edit();
    data.FieldByName("QKMC").SetAsString("改过");
    // Clears the count so that the 1 below can only come from the post that Append makes.
    observer.updates = 0;
    data.Append();
    EXPECT_EQ(observer.updates, 1);
    EXPECT_EQ(data.State(), DataSetState::Insert);
    // The new row counts while it is still pending: 3 loaded rows plus 1 give 4, and Post leaves
    // the number at 4.
    EXPECT_EQ(data.RecordCount(), 4);
    EXPECT_TRUE(data.FieldByName("JSDY_ID").IsNull());
    data.FieldByName("JSDY_ID").SetAsString("U4");
    data.Post();
    EXPECT_EQ(data.State(), DataSetState::Browse);
    EXPECT_EQ(data.RecordCount(), 4);
    EXPECT_EQ(data.RecNo(), 4);

    // Reading the written packet back shows that both rows reached the store: the edit that Append
    // posted and the insert posted by hand.
    const Packet saved = ReadPacket(data.GetXMLData());
    ASSERT_EQ(saved.rows.size(), 4u);
    EXPECT_EQ(saved.rows[0][1], Value("改过"s));
    EXPECT_EQ(saved.rows[3][0], Value("U4"s));
}

TEST_F(DataSetTest, PostTakesTextHandedOverByBoundControls) {
    data.Edit();
    // The hook writes while the row is still in the edit state, before its values are stored. It
    // stays set during First, where writing would throw because the state is Browse, so a move
    // with nothing pending must not ask for a write-back.
    observer.onUpdate = [&] { data.FieldByName("QKMC").SetAsString("来自编辑框"); };
    data.Next();  // moving posts, and the bound control writes first
    data.First();
    EXPECT_EQ(data.FieldByName("QKMC").AsString(), "来自编辑框");
}

TEST_F(DataSetTest, EditInInsertStateStaysInsert) {
    data.Append();
    data.FieldByName("JSDY_ID").SetAsString("U4");
    // Edit on a pending insert must neither post it nor start afresh: U4 is still there, and the
    // later Post adds one row, not two.
    data.Edit();
    EXPECT_EQ(data.State(), DataSetState::Insert);
    EXPECT_EQ(data.FieldByName("JSDY_ID").AsString(), "U4");
    data.Post();
    EXPECT_EQ(data.RecordCount(), 4);
}

TEST_F(DataSetTest, EditTwiceKeepsTheEditedValues) {
    data.Edit();
    data.FieldByName("N").SetAsString("7");
    // A second Edit must not copy the stored row again, which would bring back N = 1.
    data.Edit();
    EXPECT_EQ(data.FieldByName("N").AsInteger(), 7);
}

TEST_F(DataSetTest, CancelDropsTheChange) {
    data.Edit();
    data.FieldByName("N").SetAsString("7");
    data.Cancel();
    EXPECT_EQ(data.State(), DataSetState::Browse);
    EXPECT_EQ(data.FieldByName("N").AsInteger(), 1);
    data.Append();
    data.Cancel();
    EXPECT_EQ(data.RecordCount(), 3);
    // The append started from U1, but cancelling it lands on the last remaining row, not on the
    // row that was current before.
    EXPECT_EQ(Id(), "U3");
}

TEST_F(DataSetTest, LocatePostsThenMovesOnAMatch) {
    data.Edit();
    data.FieldByName("QKMC").SetAsString("新名");
    EXPECT_TRUE(data.Locate("JSDY_ID", "U3"));
    EXPECT_EQ(data.State(), DataSetState::Browse);
    EXPECT_EQ(data.RecNo(), 3);
    EXPECT_FALSE(data.Eof());
    // Found from row 3 in row 1, so the search also covers rows before the current one, and the
    // new name was stored by the post in the first Locate.
    EXPECT_TRUE(data.Locate("QKMC", "新名"));
    EXPECT_EQ(data.RecNo(), 1);
    // Number fields are matched by their text form, so 1e-5 is found as "1E-5".
    EXPECT_TRUE(data.Locate("N", "2"));
    EXPECT_EQ(Id(), "U2");
    EXPECT_TRUE(data.Locate("HYMJ", "1E-5"));
    EXPECT_EQ(Id(), "U3");
}

TEST_F(DataSetTest, LocateStaysOnAMiss) {
    data.Next();
    // Matching is exact: case counts, a trailing blank is not trimmed, and empty text finds
    // nothing because every row has an ID.
    for (const char* value : {"U9", "u2", "U2 ", ""}) {
        EXPECT_FALSE(data.Locate("JSDY_ID", value)) << value;
        EXPECT_EQ(Id(), "U2");
    }
}

TEST_F(DataSetTest, LocatePostsAPendingInsert) {
    data.Append();
    data.FieldByName("JSDY_ID").SetAsString("U4");
    // The post comes before the search, so even a miss ends the insert and keeps its row.
    EXPECT_FALSE(data.Locate("JSDY_ID", "U9"));
    EXPECT_EQ(data.State(), DataSetState::Browse);
    EXPECT_EQ(data.RecordCount(), 4);
    EXPECT_TRUE(data.Locate("JSDY_ID", "U4"));
}

TEST_F(DataSetTest, ContainsSeesThePendingRowAndMovesNothing) {
    data.Append();
    data.FieldByName("JSDY_ID").SetAsString("U4");
    EXPECT_TRUE(data.Contains("JSDY_ID", "U4"));
    EXPECT_TRUE(data.Contains("JSDY_ID", "U2"));
    EXPECT_FALSE(data.Contains("JSDY_ID", "U9"));
    EXPECT_EQ(data.State(), DataSetState::Insert);
    data.Post();
    data.First();
    data.Edit();
    data.FieldByName("JSDY_ID").SetAsString("U1X");
    EXPECT_TRUE(data.Contains("JSDY_ID", "U1X"));
    // The pending values stand in for the stored ones of the same row: U1 is still in the store
    // but no longer counts as present.
    EXPECT_FALSE(data.Contains("JSDY_ID", "U1"));
    EXPECT_EQ(data.State(), DataSetState::Edit);
}

TEST_F(DataSetTest, FirstMissingReadsAsContainsDoesInOnePass) {
    using Ids = std::vector<std::string>;
    EXPECT_EQ(data.FirstMissing("JSDY_ID", Ids{}), std::nullopt);
    EXPECT_EQ(data.FirstMissing("JSDY_ID", Ids{"U3", "U1"}), std::nullopt);
    // The answer follows the order of the list asked for, not sorted order: U9 comes before U8
    // there.
    EXPECT_EQ(data.FirstMissing("JSDY_ID", Ids{"U1", "U9", "U8"}), "U9");
    // A number is held in its text form.
    EXPECT_EQ(data.FirstMissing("HYMJ", Ids{"1E-5"}), std::nullopt);
    data.Append();
    data.FieldByName("JSDY_ID").SetAsString("U4");
    EXPECT_EQ(data.FirstMissing("JSDY_ID", Ids{"U4", "U2"}), std::nullopt);
    EXPECT_EQ(data.State(), DataSetState::Insert);
    data.Post();
    data.First();
    data.Edit();
    data.FieldByName("JSDY_ID").SetAsString("U1X");
    // U1X is found in the pending row, while the stored U1 it replaces is reported missing.
    EXPECT_EQ(data.FirstMissing("JSDY_ID", Ids{"U1X", "U1"}), "U1");
    EXPECT_EQ(data.State(), DataSetState::Edit);
    ExpectError<EDatabaseError>([&] { data.FirstMissing("NOPE", Ids{"U1"}); }, "NOPE");
}

TEST_F(DataSetTest, CloseAndReloadDropPendingChanges) {
    data.Edit();
    data.FieldByName("QKMC").SetAsString("丢弃");
    // Loading drops the pending edit instead of posting it, unlike a move, Append or Locate.
    data.SetXMLData(WritePacket(UnitsPacket()));
    EXPECT_EQ(data.State(), DataSetState::Browse);
    EXPECT_EQ(data.FieldByName("QKMC").AsString(), "一区");

    data.Append();
    data.Close();
    EXPECT_FALSE(data.Active());
    EXPECT_EQ(data.FieldCount(), 0);
    data.SetXMLData(WritePacket(UnitsPacket()));
    EXPECT_EQ(data.RecordCount(), 3);
}

TEST_F(DataSetTest, ClosedDatasetRefusesOperations) {
    data.Close();
    // FieldCount is not among these: on a closed set it gives 0, and FindField gives a null
    // pointer, so both can be used to probe without an exception.
    const std::function<void()> operations[] = {
        [&] { data.First(); },
        [&] { data.Next(); },
        [&] { data.Append(); },
        [&] { data.Edit(); },
        [&] { data.Post(); },
        [&] { data.Locate("JSDY_ID", "U1"); },
        [&] { data.Contains("JSDY_ID", "U1"); },
        [&] { data.FirstMissing("JSDY_ID", {"U1"}); },
        [&] { data.FieldByName("JSDY_ID"); },
        [&] { data.Fields(0); },
        [&] { data.RecordCount(); },
        [&] { data.GetXMLData(); },
    };
    for (const auto& operation : operations) {
        ExpectError<EDatabaseError>(operation, "cds_work：无法对已关闭的数据集执行此操作");
    }
    EXPECT_EQ(data.FindField("JSDY_ID"), nullptr);
}

TEST_F(DataSetTest, UnknownFieldIsNamed) {
    ExpectError<EDatabaseError>([&] { data.FieldByName("NOPE"); }, "cds_work：字段“NOPE”未找到");
    ExpectError<EDatabaseError>([&] { data.Locate("NOPE", "x"); }, "“NOPE”");
    EXPECT_EQ(data.FindField("NOPE"), nullptr);
    // Field names match whatever their case, and both spellings give the same Field object, not a
    // copy.
    EXPECT_EQ(&data.FieldByName("jsdy_id"), &data.FieldByName("JSDY_ID"));
    // With four fields the valid indexes are 0 to 3, so 4 and -1 are the nearest ones outside.
    EXPECT_THROW(data.Fields(4), EDatabaseError);
    EXPECT_THROW(data.Fields(-1), EDatabaseError);
}

TEST_F(DataSetTest, WritingOutsideEditStateIsRefused) {
    ExpectError<EDatabaseError>([&] { data.FieldByName("N").SetAsString("5"); },
                                "数据集“cds_work”不在编辑或插入状态");
    EXPECT_THROW(data.FieldByName("N").Clear(), EDatabaseError);
    EXPECT_THROW(data.FieldByName("N").SetAsVariant(Value(std::int64_t{5})), EDatabaseError);
    EXPECT_EQ(data.FieldByName("N").AsInteger(), 1);
}

TEST_F(DataSetTest, BadTextKeepsTheOldValue) {
    data.Edit();
    struct Case {
        const char* field;
        const char* text;
        const char* kept;
    };
    // The less obvious refusals: "1,5" has the wrong separator here, "1e400" fits an extended
    // number but not the double a float field holds, and 2147483648 is one above the largest
    // 32-bit integer.
    const Case cases[] = {
        {"HYMJ", "abc", "234.5"}, {"HYMJ", "1,5", "234.5"}, {"HYMJ", "1e400", "234.5"},
        {"N", "12.5", "1"},       {"N", "2147483648", "1"}, {"N", "x", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(data.FieldByName(c.field).SetAsString(c.text), EConvertError) << c.text;
        EXPECT_EQ(data.FieldByName(c.field).AsString(), c.kept) << c.text;
    }
}

TEST_F(DataSetTest, TextIsConvertedToTheFieldType) {
    data.Edit();
    data.FieldByName("HYMJ").SetAsString("70.35");
    EXPECT_EQ(data.FieldByName("HYMJ").AsVariant(), Value(70.35));
    data.FieldByName("N").SetAsString(" -12 ");
    EXPECT_EQ(data.FieldByName("N").AsVariant(), Value(std::int64_t{-12}));
    const DecimalSeparatorScope comma(',');
    data.FieldByName("HYMJ").SetAsString("1,5");
    EXPECT_EQ(data.FieldByName("HYMJ").AsVariant(), Value(1.5));
    EXPECT_THROW(data.FieldByName("HYMJ").SetAsString("1.5"), EConvertError);
}

TEST_F(DataSetTest, EmptyTextAssignsNull) {
    data.Edit();
    // Text fields turn null too; they do not keep an empty string.
    for (const char* name : {"JSDY_ID", "QKMC", "N", "HYMJ"}) {
        data.FieldByName(name).SetAsString("");
        EXPECT_TRUE(data.FieldByName(name).IsNull()) << name;
    }
    data.Post();
    EXPECT_TRUE(data.FieldByName("HYMJ").IsNull());
}

TEST_F(DataSetTest, VariantsAreConvertedToTheFieldType) {
    data.Edit();
    Field& name = data.FieldByName("QKMC");
    Field& whole = data.FieldByName("N");
    Field& real = data.FieldByName("HYMJ");
    name.SetAsVariant(Value(std::int64_t{42}));
    EXPECT_EQ(name.AsVariant(), Value("42"s));
    name.SetAsVariant(Value(0.5));
    EXPECT_EQ(name.AsVariant(), Value("0.5"s));
    whole.SetAsVariant(Value("17"s));
    EXPECT_EQ(whole.AsVariant(), Value(std::int64_t{17}));
    // A double is taken by a whole-number field only if it has no fraction: 3.0 gives 3, while 3.5
    // is refused rather than rounded.
    whole.SetAsVariant(Value(3.0));
    EXPECT_EQ(whole.AsInteger(), 3);
    EXPECT_THROW(whole.SetAsVariant(Value(3.5)), EConvertError);
    // 2 to the power of 40 is 1099511627776, which a Value can hold but a 32-bit field cannot.
    EXPECT_THROW(whole.SetAsVariant(Value(std::int64_t{1} << 40)), EConvertError);
    real.SetAsVariant(Value(std::int64_t{8}));
    EXPECT_EQ(real.AsVariant(), Value(8.0));
    real.SetAsVariant(Value("2.25"s));
    EXPECT_EQ(real.AsVariant(), Value(2.25));
    real.SetAsVariant(Value());
    EXPECT_TRUE(real.IsNull());
}

TEST_F(DataSetTest, AsIntegerConvertsWholeValuesOnly) {
    data.Edit();
    data.FieldByName("QKMC").SetAsString("25");
    EXPECT_EQ(data.FieldByName("QKMC").AsInteger(), 25);
    data.FieldByName("HYMJ").SetAsString("4");
    EXPECT_EQ(data.FieldByName("HYMJ").AsInteger(), 4);
    data.FieldByName("HYMJ").SetAsString("4.5");
    EXPECT_THROW(data.FieldByName("HYMJ").AsInteger(), EConvertError);
    data.FieldByName("QKMC").SetAsString("一区");
    EXPECT_THROW(data.FieldByName("QKMC").AsInteger(), EConvertError);
}

TEST_F(DataSetTest, BadPacketLeavesTheDatasetUnchanged) {
    // Row 2 with an unsaved edit gives three things a failed load could spoil: the position, the
    // state and the pending text. All are checked after each bad packet, so a packet must be
    // checked whole before anything is replaced.
    data.Next();
    data.Edit();
    data.FieldByName("QKMC").SetAsString("未保存");
    const std::string bad[] = {
        "",
        "<DATAPACKET",
        WritePacket(UnitsPacket()).substr(0, 300),
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
        "</FIELDS></METADATA><ROWDATA><ROW A=\"x\"/></ROWDATA></DATAPACKET>",
    };
    for (const std::string& text : bad) {
        EXPECT_THROW(data.SetXMLData(text), EDatabaseError) << text;
        EXPECT_EQ(data.State(), DataSetState::Edit);
        EXPECT_EQ(data.RecNo(), 2);
        EXPECT_EQ(data.FieldByName("QKMC").AsString(), "未保存");
    }
    Packet uneven = UnitsPacket();
    uneven.rows[1].pop_back();
    EXPECT_THROW(data.LoadPacket(uneven), EDatabaseError);
    Packet mistyped = UnitsPacket();
    // LoadPacket does not convert: the text "2" is refused for a whole-number field, although
    // SetAsVariant would accept such a text.
    mistyped.rows[1][2] = "2"s;
    EXPECT_THROW(data.LoadPacket(mistyped), EDatabaseError);
    EXPECT_EQ(data.RecordCount(), 3);
    EXPECT_EQ(data.FieldByName("QKMC").AsString(), "未保存");
}

TEST_F(DataSetTest, GetXMLDataOfOwnPacketIsTheSameBytes) {
    EXPECT_EQ(data.GetXMLData(), WritePacket(UnitsPacket()));
}

TEST_F(DataSetTest, GetXMLDataWidensAStringFieldToAnEditedValue) {
    std::string longName;
    for (int i = 0; i < 46; ++i) longName += "储";  // 138 bytes under a width of 60
    data.Edit();
    data.FieldByName("QKMC").SetAsString(longName);
    data.Post();
    const Packet saved = ReadPacket(data.GetXMLData());
    // Width is counted in bytes: the 46 characters take 3 bytes each in UTF-8, which makes 138,
    // though as characters they would fit in 60.
    EXPECT_EQ(saved.fields[1].width, 138);
    EXPECT_EQ(saved.rows[0][1], Value(longName));
    EXPECT_NE(data.GetXMLData().find("WIDTH=\"138\""), std::string::npos);
}

TEST(DataSetPacketTest, LoadsTheCurrentRowsAndHandsOnWhatItDoesNotUse) {
    ClientDataSet data("cds_foreign");
    // Of the four rows, those with RowState 1 and 2 are left out; the one without a state and the
    // one with 8 remain. The byte E9 is é in ISO-8859-1 and must come out as UTF-8.
    data.SetXMLData(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"ID\" fieldtype=\"String\" width=\"10\" readonly=\"true\"/>"
        "<FIELD attrname=\"N\" fieldtype=\"ui2\"/></FIELDS>"
        "<PARAMS LCID=\"1033\" CHANGE_LOG=\"2 1 8\"/></METADATA><ROWDATA>"
        "<ROW ID=\"A\" N=\"1\"/><ROW RowState=\"1\" ID=\"B\" N=\"2\"/>"
        "<ROW RowState=\"8\" ID=\"B\xE9\" N=\"3\"/><ROW RowState=\"2\" ID=\"C\" N=\"4\"/>"
        "</ROWDATA></DATAPACKET>");
    ASSERT_EQ(data.RecordCount(), 2);
    EXPECT_EQ(data.Fields(0).Size(), 10);
    EXPECT_EQ(data.Fields(1).DataType(), FieldType::Int32);
    data.Next();
    EXPECT_EQ(data.FieldByName("ID").AsString(), "Bé");
    EXPECT_EQ(data.FieldByName("N").AsInteger(), 3);
    // The readonly attribute and LCID are passed through, while CHANGE_LOG and the row states are
    // gone, as only current rows are written. The ui2 field comes back as i4, the type it was
    // loaded as.
    EXPECT_EQ(data.GetXMLData(),
              "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
              "<FIELDS><FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"10\" "
              "readonly=\"true\"/><FIELD attrname=\"N\" fieldtype=\"i4\"/></FIELDS>"
              "<PARAMS LCID=\"1033\"/></METADATA><ROWDATA><ROW ID=\"A\" N=\"1\"/>"
              "<ROW ID=\"Bé\" N=\"3\"/></ROWDATA></DATAPACKET>");
}

TEST_F(DataSetTest, GetXMLDataLeavesOutThePendingChange) {
    data.Edit();
    data.FieldByName("QKMC").SetAsString("未保存");
    // Only posted rows are written, in contrast to Contains and FirstMissing, which see the
    // pending row.
    const Packet saved = ReadPacket(data.GetXMLData());
    EXPECT_EQ(saved.rows, UnitsPacket().rows);
}

TEST_F(DataSetTest, ObserversHearChangesAndDestruction) {
    RecordingObserver second;
    {
        ClientDataSet local("local");
        local.AddObserver(&second);
        local.LoadPacket(UnitsPacket());
        // The number of notifications for a load is left open, so the later count is measured from
        // here: at least one each for Edit, the assignment and Post.
        const int afterLoad = second.changes;
        EXPECT_GT(afterLoad, 0);
        local.Edit();
        local.FieldByName("N").SetAsString("3");
        local.Post();
        EXPECT_GE(second.changes, afterLoad + 3);
        EXPECT_EQ(second.destroyed, 0);
    }
    // The observer never left, so the end of the inner block notifies it, once.
    EXPECT_EQ(second.destroyed, 1);
}

TEST_F(DataSetTest, DisabledControlsHearOneChangeAtTheEndButStillWriteBack) {
    observer.changes = 0;
    {
        ControlsDisabled quiet(data);
        data.DisableControls();  // nested
        data.Append();
        data.FieldByName("JSDY_ID").SetAsString("U4");
        data.Append();
        // Undoes only the nested call. The guard still holds the controls disabled, so assigning
        // U5 is silent too.
        data.EnableControls();
        data.FieldByName("JSDY_ID").SetAsString("U5");
        EXPECT_EQ(observer.changes, 0);
        EXPECT_EQ(observer.updates, 1);  // the second append posts the first, asking for write-back
    }
    // The guard's end gives one notification for all that was held back, however many changes
    // there were.
    EXPECT_EQ(observer.changes, 1);
    EXPECT_EQ(Id(), "U5");
}

TEST_F(DataSetTest, ObserverMayLeaveDuringANotification) {
    RecordingObserver staying;
    struct Leaver : DataSetObserver {
        ClientDataSet* owner = nullptr;
        void UpdateRecord() override {}
        // Leaves the list while the dataset is going through it.
        void DataChanged() override { owner->RemoveObserver(this); }
        void DataSetDestroyed() override {}
    } leaver;
    leaver.owner = &data;
    data.AddObserver(&leaver);
    // Added after the leaver on purpose: if its removal made the pass skip the next observer, this
    // one would count 1 change for the two moves instead of 2.
    data.AddObserver(&staying);
    data.Next();
    data.Next();
    EXPECT_EQ(staying.changes, 2);
    // This observer is local and ends before the fixture's dataset, so it has to leave by hand;
    // the leaver already did so on the first Next.
    data.RemoveObserver(&staying);
}

}  // namespace
}  // namespace platform
