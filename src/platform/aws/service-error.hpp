// The error a cloud service reports in its response: DynamoDB's JSON error body and S3's XML one.
//
// Use it only inside platform/aws, to decode a service's error response; callers receive it as a
// `common::Failure` and may look inside with `As<ServiceError>` for the status or code.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"

namespace corvantis::platform::aws {

// One entry of a cancelled DynamoDB transaction's reasons.
struct CancellationReason {
  std::string Code;
  std::string Message;
};

// A service's error response. Its text is "<code>: <message> (status <n>)", or
// "<service>: request failed with status <n>" when the body named no code.
class ServiceError final : public common::Failure::Impl {
 public:
  ServiceError(std::string service, long status, std::string code, std::string message,
               std::vector<CancellationReason> reasons = {});

  std::string Text() const override;

  const std::string& Service() const { return service_; }
  long Status() const { return status_; }
  const std::string& Code() const { return code_; }
  const std::string& Message() const { return message_; }
  const std::vector<CancellationReason>& CancellationReasons() const { return reasons_; }

 private:
  std::string service_;
  long status_;
  std::string code_;
  std::string message_;
  std::vector<CancellationReason> reasons_;
};

// The first `ServiceError` in `failure` or along its wrapped causes; null when there is none.
std::shared_ptr<ServiceError> FindServiceError(const common::Failure& failure);

// The error of a DynamoDB response: the code is the part of "__type" after its last '#', the
// message "message" (or "Message"), and "CancellationReasons" is kept when present.
common::Failure DynamoErrorFromBody(long status, std::string_view body);

// The error of an S3 response: Code and Message of the XML <Error> document.
common::Failure S3ErrorFromBody(long status, std::string_view body);

}  // namespace corvantis::platform::aws
