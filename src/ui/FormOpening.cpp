/*
 * Opens dialogs only after a rights test on the signed-in group and the form's caption.
 * ShowModalForm selects a tab page, tests rights only for FrameworkForm subclasses other than the
 * login dialogs, then runs the dialog and deletes it. OpenForm names the form after its class,
 * gives the list its extra filter and refreshes the session's branch filter. It then tests rights
 * for the mode and prepares the data set through prepareList, and finally keeps a non-modal form
 * for the caller or runs and frees a modal one.
 */
#include "ui/FormOpening.h"

#include "access/Rights.h"
#include "access/Session.h"
#include "data/Messages.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"

#include <QLoggingCategory>
#include <QTabWidget>
#include <memory>

Q_LOGGING_CATEGORY(lcUi, "turnike.ui", QtInfoMsg)

namespace {

QString group() {
    // With no data module (FSDM null) the group is an empty string, and the rights test runs with
    // that.
    return FSDM ? FSDM->UserG : QString();
}

// Traces a form opener's decision on the signed-in group's rights.
void traceOpening(const QDialog& form, const char* opener, bool allowed) {
    qCDebug(lcUi) << opener << form.windowTitle() << "for group" << group()
                  << (allowed ? "allowed" : "refused");
}

// The login dialogs run before anyone is signed in: they are never refused.
bool isLoginDialog(const QDialog& form) {
    return form.objectName() == QLatin1String("FLogin") ||
           form.objectName() == QLatin1String("FLogin2");
}

void refreshListBranchFilter() {
    const QString branch = Session().BranchId;
    // An empty branch id gives " 1=1 ", which keeps every row; otherwise the clause built from the
    // id also admits rows whose SUBEID is NULL or 0.
    Session().ListBranchFilter = branch.isEmpty()
                                     ? QStringLiteral(" 1=1 ")
                                     : QStringLiteral(" (SUBEID=0") + branch +
                                           QStringLiteral(" OR SUBEID IS NULL OR SUBEID=0) ");
}

// Prepares the list for `mode`; false when the form is not to be shown.
bool prepareList(TDDSet& list, int mode, const QString& filter) {
    switch (mode) {
    // Mode -1: the filter 1=0 opens the list with no rows, and Append starts the new record.
    case -1:
        list.eFilter = QStringLiteral("1=0");
        list.Open();
        list.Append();
        return true;
    case 1:
        list.eFilter = filter;
        list.Open();
        if (list.IsEmpty()) {
            ShowWarningMessage(QStringLiteral("Aradığınız kayıt bulunmadı ! (") + list.CommandText +
                               QLatin1Char(')'));
            return false;
        }
        // Edit mode is entered only when the data set allows modification; otherwise the found
        // records stay as opened.
        if (list.eAllowedUpdateKinds.testFlag(TDDSet::ukModify))
            list.Edit();
        return true;
    default:
        // Any other mode only ANDs the filter onto the list's own, and the data set is not opened
        // here.
        if (!filter.isEmpty())
            list.eFilter =
                list.eFilter.isEmpty() ? filter : list.eFilter + QStringLiteral(" AND ") + filter;
        return true;
    }
}

} // namespace

int ShowModalForm(QDialog* form, int page, int tag) {
    if (auto* pages = form->findChild<QTabWidget*>(QStringLiteral("PC")))
        pages->setCurrentIndex(page);
    const bool framework = dynamic_cast<FrameworkForm*>(form) != nullptr;
    const bool allowed =
        !framework || isLoginDialog(*form) || MayShowModalForm(group(), form->windowTitle(), page);
    traceOpening(*form, "ShowModalForm", allowed);
    form->setProperty("Tag", tag);
    int result = QDialog::Rejected;
    if (allowed)
        result = form->exec();
    else
        ShowInfoMessage(ShowModalFormRefusal(group(), form->windowTitle()));
    // The form is deleted whether it ran or was refused; the template overload then sets its
    // variable to null.
    delete form;
    return result;
}

void OpenForm(QDialog*& variable, QDialog* form, ListFormAccess& list, int mode, int tag,
              bool modal, const QString& filter) {
    // owned deletes the form on every early return and after a modal run; only the non-modal path
    // releases it into variable, which is left untouched otherwise.
    std::unique_ptr<QDialog> owned(form);
    // For example, class TFKart gives the object name FKART.
    form->setObjectName(QString::fromLatin1(form->metaObject()->className()).toUpper().mid(1));
    list.setExtraFilter(filter);
    form->setProperty("Tag", tag);
    refreshListBranchFilter();
    const bool allowed = MayOpenForm(group(), form->windowTitle(), mode);
    traceOpening(*form, "OpenForm", allowed);
    if (!allowed) {
        ShowInfoMessage(OpenFormRefusal(group(), form->windowTitle()));
        return;
    }
    if (!prepareList(list.ListDataSet(), mode, filter))
        return;
    if (!modal) {
        variable = owned.release();
        form->show();
        return;
    }
    form->exec();
}
