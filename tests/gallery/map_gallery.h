#pragma once

#include <QString>

// The map widget's shots: tiles and markers, clusters, fanned-out clusters
// and a route, light and dark, at the gallery's three sizes (one in the smoke
// run). Returns how many were made.
int mapGallery(const QString &folder, bool smoke);
