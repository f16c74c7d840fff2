// A split of the lineage in words and as a printable record.
#include "kelvane-host/SplitRecordText.h"

#include "database/ReservesCatalogue.h"
#include "history/LineageText.h"
#include "history/ProposalsWithDecisions.h"
#include "platform/Conversions.h"

namespace split_text {
namespace {

// Puts a split into words and into a printable HTML record. The public text functions other than
// RecordHtml return plain, unescaped text; RecordHtml gathers such pieces and escapes each as it
// goes into a cell or paragraph. Whether the new units add up to the source is decided per
// quantity by QuantityDiffers, on which both the verdict and the shading of the table rest, while
// a split without source totals is reported as not comparable.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Gives one name when both roles are equal, "session/current" when they differ, and an empty
// string when neither is known, which Operator takes as the sign to leave out the bracket.
QString Roles(const history::LineageSplit& split) {
    if (split.sessionRole.empty() && split.currentRole.empty()) return {};
    if (split.sessionRole == split.currentRole) return Text(split.sessionRole);
    return Text(split.sessionRole) + "/" + Text(split.currentRole);
}

// An unknown percentage gives an empty cell, whereas a known 0 prints as "0".
QString Percent(const history::LineageUnit& unit) {
    return unit.percent ? QString::number(*unit.percent) : QString();
}

QString Title(const history::LineageSplit& split) {
    return split.recorded ? QStringLiteral("拆分记录 %1").arg(Text(split.recordId))
                          : QStringLiteral("无记录的拆分（由 BDQ_ID 推得）");
}

// A row of the record's table; marked cells get a background and bold type, and the comparison
// row says the difference in words. Unit IDs and numbers are not broken across lines; the
// captions of the header are.
QString Row(const QStringList& cells, const std::vector<bool>& marked = {},
            const QString& tag = QStringLiteral("td")) {
    // The opening tag is left without its closing bracket so that a marked cell can still add a
    // background colour. Cells are escaped here, so callers pass raw text.
    const QString open =
        tag == QStringLiteral("td") ? "<td style=\"white-space: nowrap\"" : "<" + tag;
    QString row = "<tr>";
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const bool mark = static_cast<std::size_t>(i) < marked.size() && marked[i];
        row += mark ? open + " bgcolor=\"#ffc8c8\"><b>" + Escaped(cells[i]) + "</b></" + tag + ">"
                    : open + ">" + Escaped(cells[i]) + "</" + tag + ">";
    }
    return row + "</tr>";
}

}  // namespace

// An unrecorded split returns at once, without undo or approval details. Otherwise the words from
// DecisionState, if there are some, follow the record's state after a comma.
QString State(const history::LineageSplit& split) {
    if (!split.recorded) return QStringLiteral("无记录（由 BDQ_ID 推得）");
    const QString state = split.Undone()
                              ? QStringLiteral("已撤销（撤销记录 %1，%2）")
                                    .arg(Text(split.undoRecordId), Text(split.undoneWhen))
                              : QStringLiteral("有记录");
    const std::string decided = history::DecisionState(split);
    return decided.empty() ? state : state + QStringLiteral("，") + Text(decided);
}

QString Operator(const history::LineageSplit& split) {
    if (!split.recorded) return {};
    QString text = Text(split.osUser) + "@" + Text(split.hostName);
    if (const QString roles = Roles(split); !roles.isEmpty())
        text += QStringLiteral("（数据库角色 %1）").arg(roles);
    return text;
}

// With five units and most at 3 the text names three and ends in "等 5 个": the number is the total,
// not the remainder.
QString NewUnits(const history::LineageSplit& split, std::size_t most) {
    QStringList names;
    for (std::size_t i = 0; i < split.newUnits.size() && i < most; ++i) {
        const history::LineageUnit& unit = split.newUnits[i];
        names << (unit.percent ? QStringLiteral("%1（%2%）").arg(Text(unit.unitId), Percent(unit))
                               : Text(unit.unitId));
    }
    QString text = names.join(QStringLiteral("、"));
    if (split.newUnits.size() > most)
        text += QStringLiteral(" 等 %1 个").arg(split.newUnits.size());
    return text;
}

// A missing value is an empty string, so it is not mistaken for a stored 0.
QString Quantity(const std::optional<double>& value) {
    return value ? QString::fromStdString(platform::FloatToStr(*value)) : QString();
}

// False also when the source totals are unknown, so check sourceTotals before reading it as
// agreement, as Verdict does. i must be below kQuantityCount.
bool QuantityDiffers(const history::LineageSplit& split, std::size_t i) {
    return split.sourceTotals && !history::SameTotal((*split.sourceTotals)[i], split.newTotals[i]);
}

QString Comparison(const history::LineageSplit& split) {
    if (!split.sourceTotals) return QStringLiteral("源单元的值无记录");
    return split.TotalsDiffer() ? QStringLiteral("有差异") : QStringLiteral("一致");
}

QString Verdict(const history::LineageSplit& split) {
    // Unknown source totals are answered first, since the loop below would find no differences and
    // report agreement.
    if (!split.sourceTotals)
        return QStringLiteral("合计：拆分前源单元的值没有记录，无法与新单元合计比较。");
    QStringList differing;
    for (std::size_t i = 0; i < database::kQuantityCount; ++i)
        if (QuantityDiffers(split, i))
            differing << QString::fromUtf8(database::kReserveQuantities[i].caption);
    if (differing.isEmpty()) return QStringLiteral("合计：新单元合计与源单元一致。");
    return QStringLiteral("合计：新单元合计与源单元不一致（有差异）：%1。")
        .arg(differing.join(QStringLiteral("、")));
}

QString RecordHtml(const history::LineageSplit& split) {
    QString html = "<html><body>";
    html += "<h2>" + Escaped(Title(split)) + "</h2>";
    html += "<table border=\"0\" cellspacing=\"0\" cellpadding=\"2\">";
    // An empty value gets no row, so an unrecorded split shows no operator line.
    const auto item = [&](const QString& name, const QString& value) {
        if (!value.isEmpty())
            html += "<tr><td><b>" + Escaped(name) + "</b></td><td>" + Escaped(value) + "</td></tr>";
    };
    item(QStringLiteral("状态："), State(split));
    item(QStringLiteral("时间："), Text(split.when));
    item(QStringLiteral("操作人："), Operator(split));
    item(QStringLiteral("源单元："), Text(split.sourceUnitId));
    item(QStringLiteral("统计年度："), Text(split.year));
    item(QStringLiteral("被拆分储量记录的单元："), Text(split.apportionedUnitId));
    item(QStringLiteral("新单元："), QString::number(split.newUnits.size()));
    html += "</table><p></p>";

    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">";
    QStringList header = {QStringLiteral("行"), QStringLiteral("计算单元"),
                          QStringLiteral("占百分量%")};
    for (const database::CatalogueColumn& quantity : database::kReserveQuantities)
        header << QString::fromUtf8(quantity.caption);
    html += "<thead>" + Row(header, {}, QStringLiteral("th")) + "</thead>";
    const auto quantityCells = [](QStringList cells, const history::QuantityNumbers& values) {
        for (const std::optional<double>& value : values) cells << Quantity(value);
        return cells;
    };
    for (const history::LineageUnit& unit : split.newUnits)
        html += Row(quantityCells({QStringLiteral("新单元"), Text(unit.unitId), Percent(unit)},
                                  unit.quantities));
    // Three unmarked places stand for the leading text columns, so quantity i is marked at cell 3
    // + i; the second quantity is cell 4. These marks shade the source, sum and comparison rows. A
    // change in the leading columns must change this 3.
    std::vector<bool> marked(3, false);
    for (std::size_t i = 0; i < database::kQuantityCount; ++i)
        marked.push_back(QuantityDiffers(split, i));
    // Without source totals the source and comparison rows are left out and the sum row stays
    // unshaded, as no quantity counts as different.
    if (split.sourceTotals)
        html +=
            Row(quantityCells(
                    {QStringLiteral("源单元被拆分的储量记录"), Text(split.apportionedUnitId), {}},
                    *split.sourceTotals),
                marked);
    html += Row(quantityCells({QStringLiteral("新单元合计"), {}, {}}, split.newTotals), marked);
    if (split.sourceTotals) {
        QStringList comparison = {QStringLiteral("合计比较"), {}, {}};
        for (std::size_t i = 0; i < database::kQuantityCount; ++i)
            comparison << (QuantityDiffers(split, i) ? QStringLiteral("有差异")
                                                     : QStringLiteral("一致"));
        html += Row(comparison, marked);
    }
    html += "</table>";
    html += "<p><b>" + Escaped(Verdict(split)) + "</b></p>";
    // Who proposed it and who approved it, and the proposals to undo it.
    std::vector<const history::Proposal*> proposals;
    // The proposal behind the split comes first, then those to undo it. The list holds pointers
    // into split, which outlives it, so no proposal is copied.
    if (split.proposal) proposals.push_back(&*split.proposal);
    for (const history::Proposal& proposal : split.undoProposals) proposals.push_back(&proposal);
    for (const history::Proposal* proposal : proposals)
        for (const std::string& sentence : history::ProposalSentences(*proposal))
            html += "<p>" + Escaped(Text(sentence)) + "</p>";
    return html + "</body></html>";
}

}  // namespace split_text
