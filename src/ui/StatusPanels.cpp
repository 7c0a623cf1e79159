/*
 * Builds a status bar out of sunken QLabel panels named by their position, and reads or sets a
 * panel's text by that position.
 */
#include "ui/StatusPanels.h"

#include <QLabel>
#include <QStatusBar>

namespace {
QString panelName(int index) {
    return QStringLiteral("Panel") + QString::number(index);
}
} // namespace

void AddStatusPanels(QStatusBar* bar, const QList<int>& widths) {
    for (int i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(panelName(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // A positive width fixes the panel's size; zero or less gives it stretch factor 1 to share
        // the free space.
        if (widths[i] > 0) {
            panel->setFixedWidth(widths[i]);
            bar->addWidget(panel);
        } else {
            bar->addWidget(panel, 1);
        }
    }
}

void SetStatusPanelText(QStatusBar* bar, int index, const QString& text) {
    // Only direct children of the bar are searched.
    if (auto* panel = bar->findChild<QLabel*>(panelName(index), Qt::FindDirectChildrenOnly))
        panel->setText(text);
}

QString StatusPanelText(const QStatusBar* bar, int index) {
    const auto* panel = bar->findChild<QLabel*>(panelName(index), Qt::FindDirectChildrenOnly);
    return panel ? panel->text() : QString();
}
