#pragma once

#include <QMap>
#include <QString>

namespace order_intake {

// The Pylon connection settings: setting name -> value.
using PylonSettings = QMap<QString, QString>;

} // namespace order_intake
