#include "app/file_chooser.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include "widgets/qt_text.h"

namespace plat::qt {

QString QtNameFilter(const FileFilterEntry& entry) {
    const QString label = ToQString(entry.label.view());
    QString patterns = ToQString(entry.patterns.view());
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    if (label.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')'))) return label;
    return label + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

FileChooserResult RunFileChooser(QWidget* parent, const FileChooserRequest& request) {
    QStringList filters;
    for (const FileFilterEntry& entry : request.filters) filters << QtNameFilter(entry);
    // On the heap and watched, as the message box is.
    QPointer<QFileDialog> chooser = new QFileDialog(parent);
    chooser->setObjectName(QString::fromLatin1(kFileChooserObjectName));
    chooser->setOption(QFileDialog::DontUseNativeDialog, true);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    chooser->setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.title.IsEmpty()) chooser->setWindowTitle(ToQString(request.title.view()));
    if (!filters.isEmpty()) {
        chooser->setNameFilters(filters);
        const int selected = request.selectedFilter >= 0 && request.selectedFilter < filters.size() ? request.selectedFilter : 0;
        chooser->selectNameFilter(filters.at(selected));
    }
    if (!request.startFolder.empty()) chooser->setDirectory(QString::fromUtf8(request.startFolder));
    chooser->setWindowModality(Qt::ApplicationModal);
    const int answer = chooser->exec();
    FileChooserResult result;
    if (chooser && answer == QDialog::Accepted) {
        for (const QString& file : chooser->selectedFiles()) result.paths.push_back(file.toUtf8().toStdString());
        result.chosen = !result.paths.empty();
    }
    delete chooser.data();
    return result;
}

}  // namespace plat::qt
