#pragma once
// A CSV the host wrote, read back for a test: its lines after the byte-order mark and the header,
// each line's cells by the header's names. The cells such tests read hold no comma.
#include <map>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

using CsvLine = std::map<std::string, std::string>;

inline std::vector<CsvLine> CsvLines(const QString& text) {
    QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    std::vector<CsvLine> found;
    if (lines.isEmpty()) return found;
    QString head = lines.takeFirst();
    if (head.startsWith(QChar(0xFEFF))) head.remove(0, 1);
    const QStringList names = head.split(',');
    for (const QString& line : lines) {
        const QStringList cells = line.split(',');
        CsvLine cellsByName;
        for (qsizetype i = 0; i < names.size() && i < cells.size(); ++i)
            cellsByName[names[i].toStdString()] = cells[i].toStdString();
        found.push_back(std::move(cellsByName));
    }
    return found;
}
