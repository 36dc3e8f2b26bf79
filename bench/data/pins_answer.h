#pragma once

#include <QByteArray>

#include <random>

// A map answer as the backend sends it: `count` pins around Athens (a JSON
// list of objects), the same for every run.
inline QByteArray pinsAnswer(int count)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> lat(37.8, 38.2);
    std::uniform_real_distribution<double> lng(23.5, 24.0);
    const char *statuses[] = {"open", "client", "rejected"};
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            json += ',';
        json += R"({"id":"4f1c2b9e-0000-4000-8000-)" + QByteArray::number(100000000000LL + i) + R"(","lat":)"
            + QByteArray::number(lat(random), 'g', 15) + R"(,"lng":)" + QByteArray::number(lng(random), 'g', 15)
            + R"(,"status":")" + statuses[random() % 3] + R"(","category_id":"c)" + QByteArray::number(random() % 120)
            + R"(","name":"Επιχείρηση αριθμός )" + QByteArray::number(i) + R"(","is_new":)"
            + (random() % 10 == 0 ? "true" : "false") + "}";
    }
    json += ']';
    return json;
}
