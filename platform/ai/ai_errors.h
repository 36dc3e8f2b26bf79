#pragma once

#include "platform/errors/app_error.h"

// Errors of the AI clients.
namespace platform::ai {

// A failed AI request: its message is a ready Greek sentence that callers
// show unchanged.
class CloudAiError : public platform::AppError
{
public:
    using AppError::AppError;
};

// A reply that arrived but cannot be read: a body that is not the JSON it
// should be, a required member missing, a stream that stopped or broke off.
class AiReplyError : public platform::AppError
{
public:
    using AppError::AppError;
};

} // namespace platform::ai
