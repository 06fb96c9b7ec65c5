#pragma once

#include <QByteArray>

class QAbstractItemModel;

// The role number whose name in model->roleNames() equals name (compared as bytes), or -1.
int roleIdForName(const QAbstractItemModel *model, const QByteArray &name);
