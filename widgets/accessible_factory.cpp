#include "widgets/accessible_factory.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "widgets/preview_text_accessible.h"
#include "widgets/preview_text_view.h"

namespace plat::qt {
namespace {

// Qt asks under the name of each class a widget descends from, the most
// derived first. These widgets have no meta-object of their own, so they
// are told by their type, whatever the name asked.
QAccessibleInterface* MakeInterface(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<PreviewTextView*>(object)) return new PreviewTextAccessible(view);
    return nullptr;
}

}  // namespace

void InstallAccessibleFactory() {
    // Qt asks the factory installed last first, so this one goes in after
    // the application's own.
    static const bool installed = (QAccessible::installFactory(&MakeInterface), true);
    static_cast<void>(installed);
}

}  // namespace plat::qt
