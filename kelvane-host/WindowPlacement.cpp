// Where the host's windows open: as the user left them, kept as Qt's own geometry and header
// states (base64, one line each) in the [windows] section of the user's settings file.
#include "kelvane-host/WindowPlacement.h"

#include <exception>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QHeaderView>
#include <QWidget>

#include "kelvane-host/HostSettings.h"
#include "platform/ScreenFit.h"

namespace {

constexpr const char* kSection = "windows";

std::string ColumnsKey(const std::string& name, std::size_t table) {
    return name + ".columns" + std::to_string(table + 1);
}

std::optional<QByteArray> Kept(const std::string& key) {
    try {
        const std::optional<std::string> value = UserSetting(kSection, key);
        if (!value || value->empty()) return std::nullopt;
        return QByteArray::fromBase64(QByteArray::fromStdString(*value));
    } catch (const std::exception&) {
        return std::nullopt;  // the recent list's menu says what is wrong with the file
    }
}

}  // namespace

void RestorePlacement(QWidget& window, const std::string& name,
                      std::span<QHeaderView* const> columns) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (const auto state = Kept(ColumnsKey(name, i))) columns[i]->restoreState(*state);
    const std::optional<QByteArray> geometry = Kept(name);
    // restoreGeometry itself brings a window kept on a screen that is gone onto one there is.
    if (!geometry || !window.restoreGeometry(*geometry)) platform::FitFirstSizeToScreen(window);
    else platform::KeepOnScreen(window);
}

void RememberPlacement(const QWidget& window, const std::string& name,
                       std::span<QHeaderView* const> columns) {
    std::vector<std::pair<std::string, std::string>> entries;
    entries.emplace_back(name, window.saveGeometry().toBase64().toStdString());
    for (std::size_t i = 0; i < columns.size(); ++i)
        entries.emplace_back(ColumnsKey(name, i), columns[i]->saveState().toBase64().toStdString());
    try {
        RememberUserSettings(kSection, entries);
    } catch (const std::exception& e) {
        std::cerr << "kelvane-host: 窗口的大小与位置未记下：" << e.what() << std::endl;
    }
}
