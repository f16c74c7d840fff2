/*
 * Runs one modal session of the plug-in's dialog for the host. The entry function sets up the
 * server module if none exists yet, takes the data module and record set from the host context,
 * hands them to a new dialog and blocks until it closes. Failures reach the caller as exceptions.
 */
#include <type_traits>

#include <QVariant>

#include "KelvaneA.h"
#include "dialog/fmKelvane.h"
#include "host/zelDataMod70.h"
#include "platform/Errors.h"
#include "platform/MessageBoxes.h"

Tfm_Kelvane* fm_Kelvane = nullptr;

// The host's entry type and this definition must agree.
static_assert(std::is_same_v<TLoadDllPlugIn, decltype(&LoadDllPlugIn)>);

namespace {

// The plug-in's application object. It owns the application-server module, which lives for the
// process, so it is never destroyed.
TApplication& PlugInApplication() {
    static TApplication* application = new TApplication;
    return *application;
}

Tdm_Data& HostDataModule(QObject* hostContext) {
    if (!hostContext) throw platform::EPropertyError("宿主上下文对象为空，无法读取属性“dm_Data”");
    const QVariant property = hostContext->property("dm_Data");
    if (!property.isValid()) throw platform::EPropertyError("宿主上下文对象没有属性“dm_Data”");
    // A property that holds no QObject gives null here, and qobject_cast passes null on, so both
    // cases end in the throw below.
    auto* data = qobject_cast<Tdm_Data*>(property.value<QObject*>());
    if (!data) throw platform::EPropertyError("属性“dm_Data”没有指向数据模块");
    return *data;
}

platform::ClientDataSet& HostRecordSet(QObject* hostContext) {
    auto* context = qobject_cast<THostContext*>(hostContext);
    if (!context) throw platform::EPropertyError("宿主上下文对象没有记录集");
    return context->RecordSet();
}

}  // namespace

std::int32_t LoadDllPlugIn(TApplication* hostApplication, std::int32_t, std::int32_t,
                           TStringList* parameters, QObject* hostContext) {
    const std::int32_t result = 1;
    const TSysInfoRec& info = ParamsToSysInfoRec(parameters ? *parameters : TStringList{});
    // Server and title are applied only when the module is created; a later call with other
    // parameters keeps the existing module as it is.
    if (!dm_Server) {
        dm_Server = new Tdm_Server(&PlugInApplication());
        QString discarded;
        dm_Server->svr_SetAppServer(QString::fromStdString(info.AppServer), discarded);
        dm_Server->svr_SetAppTitle(QString::fromStdString(info.AppTitle));
    }
    Tdm_Data& data = HostDataModule(hostContext);
    // The dialog's boxes answer in Chinese also under a host that loaded no Qt translation.
    platform::InstallQtChineseTranslation();
    THostContextRec* contextRec = data.ContextRec();
    // Set on each call because the application object outlives it; a null hostApplication clears
    // the previous handle.
    PlugInApplication().Handle = hostApplication ? hostApplication->Handle : nullptr;

    fm_Kelvane = new Tfm_Kelvane(PlugInApplication().Handle);
    Tfm_Kelvane* dialog = fm_Kelvane;
    // Clears the global first, so code run by the destructor finds null there.
    auto release = [&] {
        fm_Kelvane = nullptr;
        delete dialog;
    };
    try {
        // Can throw with the dialog already allocated, hence inside the try.
        dialog->HostRecords = &HostRecordSet(hostContext);
        dialog->HostData = &data;
        dialog->ContextRec = contextRec;
        dialog->LoadSourceUnit();
        dialog->exec();
    } catch (...) {
        release();
        throw;
    }
    release();
    return result;
}
