/*
 * Searches the model's role names one by one; if two roles share a name, which number is returned
 * is unspecified.
 */
#include "modelroles.h"

#include <QAbstractItemModel>
#include <QHash>

int roleIdForName(const QAbstractItemModel *model, const QByteArray &name)
{
    if (!model)
        return -1;
    const QHash<int, QByteArray> names = model->roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return -1;
}
