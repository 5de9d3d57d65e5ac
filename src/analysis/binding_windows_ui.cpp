#include "analysis/binding_windows_ui.h"

#include "analysis/association_window.h"
#include "analysis/result_window.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "shell/main_window.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

// Holds the main window's references to the wizard and the results window; a child of the main
// window, found again through it.
class BindingWindows : public QObject {
public:
    explicit BindingWindows(TForm1& form) : QObject(&form), form_(form) {
        setObjectName(QStringLiteral("BindingWindows"));
    }

    void open() {
        minimise(curveWindows() ? curveWindows()->window() : nullptr);
        minimise(kineticsWindows() ? kineticsWindows()->window() : nullptr);
        if (wizard_) {
            if (QMdiSubWindow* f = wizard_->frame()) {
                f->showMaximized();
                form_.mdiArea->setActiveSubWindow(f);
            }
            wizard_->setFocus();
        } else {
            if (!results_)
                results_ = new TResultF(&form_);
            wizard_ = TAssotiation::create(form_, *results_);
            connect(wizard_, &TAssotiation::released, this, [this] {
                wizard_ = nullptr;
                form_.aAssotiation->setChecked(false);
            });
        }
        form_.aAssotiation->setChecked(true);
    }

    // The program is about to close: the wizard's unsaved result is asked about first.
    bool askToSaveResult() { return !wizard_ || wizard_->askToSaveResult(); }

    // The main window is closing: a pending wait of the wizard must not keep the program alive.
    void mainClosed() {
        if (wizard_)
            wizard_->endWaits();
    }

    TAssotiation* wizard() const { return wizard_; }
    TResultF* results() const { return results_; }

private:
    static void minimise(QWidget* window) {
        if (!window)
            return;
        if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            frame->showMinimized();
        else
            window->showMinimized();
    }

    TForm1& form_;
    QPointer<TAssotiation> wizard_;
    QPointer<TResultF> results_;
};

BindingWindows* bindingWindows(TForm1& form) {
    return form.findChild<BindingWindows*>(QStringLiteral("BindingWindows"),
                                           Qt::FindDirectChildrenOnly);
}

} // namespace

void connectBindingWindows(TForm1& form) {
    auto* windows = new BindingWindows(form);
    // Checked while the wizard exists.
    form.aAssotiation->setCheckable(true);
    form.hooks.associationWizard = [windows] { windows->open(); };
    form.hooks.saveResults = [windows] { return windows->askToSaveResult(); };
    QObject::connect(&form, &TForm1::closed, windows, [windows] { windows->mainClosed(); });
}

TAssotiation* associationWizard(TForm1& form) {
    BindingWindows* w = bindingWindows(form);
    return w ? w->wizard() : nullptr;
}

TResultF* resultsWindow(TForm1& form) {
    BindingWindows* w = bindingWindows(form);
    return w ? w->results() : nullptr;
}
