// Status bars made of fixed-width text panels, as the framework's windows have them.
#pragma once

#include <QList>
#include <QString>

class QStatusBar;

//! Fills `bar` with one text panel per width (0 = stretch), named "Panel0", "Panel1"...
void AddStatusPanels(QStatusBar* bar, const QList<int>& widths);
//! Sets the text of panel `index` of `bar`; nothing when there is no such panel.
void SetStatusPanelText(QStatusBar* bar, int index, const QString& text);
//! The text of panel `index`, or a null string.
QString StatusPanelText(const QStatusBar* bar, int index);
