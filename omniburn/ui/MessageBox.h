#pragma once
// The program's message boxes: one text, an OK button, the program's name
// as title.

#include <QString>
#include <QWidget>

#include "omniburn/core/ProgrammingView.h"

void KVShowMessage(QWidget* parent, const QString& text, MessageIcon icon = MessageIcon::None);
