#pragma once

#include "Format.h"

#include <stdexcept>
#include <string>

namespace rqbit {

// An HTTP failure with the JSON error body the client shows as it stands.
struct ApiError : std::runtime_error {
    int status;
    bool notFound; // torrent_not_found carries the id as given
    Json id;
    ApiError(int httpStatus, std::string text, bool isNotFound = false, Json givenId = nullptr)
        : std::runtime_error(std::move(text))
        , status(httpStatus)
        , notFound(isNotFound)
        , id(std::move(givenId))
    { }
    Json body() const
    {
        Json j;
        j["error_kind"] = notFound ? "torrent_not_found" : "internal_error";
        j["human_readable"] = what();
        j["status"] = status;
        j["status_text"] = reasonPhrase(status);
        if (notFound)
            j["id"] = id;
        return j;
    }
};

} // namespace rqbit
