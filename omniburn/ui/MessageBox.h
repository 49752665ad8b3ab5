#pragma once
// The program's message boxes: one text, an OK button, the program's name
// as title, never so narrow that the title bar cuts the title.

#include <QString>
#include <QWidget>

#include "omniburn/core/ProgrammingView.h"

void KVShowMessage(QWidget* parent, const QString& text, MessageIcon icon = MessageIcon::None);
// A question answered Yes or No (the default); whether it was Yes.
bool KVAskYesNo(QWidget* parent, const QString& question);
// The width a box's title bar needs to show its whole title: no box of the
// program is narrower.
int KVMessageBoxTitleRoom(const QWidget& box);
// A failure's box: the critical icon, "Omniburn - <operation>" as title, the
// failure's status line as its text and the explanation below it.
void KVShowFailure(QWidget* parent, const QString& operation, const QString& failure, const QString& explanation);
