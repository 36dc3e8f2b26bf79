#pragma once

#include "platform/errors/app_error.h"

namespace platform {

// Data that cannot be read as the format it should have (a workbook, a sheet
// without the expected columns); the message says what is wrong, in Greek.
class FormatError : public platform::AppError
{
public:
    using AppError::AppError;
};

} // namespace platform
