// The exception family every layer raises; messages are the system's own
// texts (Shift_JIS bytes where they are Japanese).
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vesk {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

#define VESK_DECLARE_EXCEPTION(Name, Base)   \
  class Name : public Base {                 \
   public:                                   \
    using Base::Base;                        \
  }

VESK_DECLARE_EXCEPTION(EStreamError, Exception);
VESK_DECLARE_EXCEPTION(EReadError, EStreamError);    // short read
VESK_DECLARE_EXCEPTION(EWriteError, EStreamError);   // short write
VESK_DECLARE_EXCEPTION(EFOpenError, EStreamError);   // file cannot be opened
VESK_DECLARE_EXCEPTION(EOutOfMemory, Exception);
VESK_DECLARE_EXCEPTION(EConvertError, Exception);
VESK_DECLARE_EXCEPTION(EListError, Exception);       // index out of range

}  // namespace vesk
