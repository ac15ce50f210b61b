// The arguments of a relay invocation, as any JSON text a page may send: `url`, `method`,
// `body` and `headers` are decoded in this order by their rules, the first one that breaks a
// rule is the error (the shell's argument error naming it), and the portal check looks at the
// byte prefix of the decoded `url` only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "property.hpp"
#include "relay_config.hpp"
#include "relay_request.hpp"

namespace {

using nlohmann::json;

// The first member, in decoding order, that breaks its rule; nothing when all hold.
std::optional<std::string_view> first_broken(const json& args) {
    auto member = [&](const char* name) -> const json* {
        if (!args.is_object()) {
            return nullptr;
        }
        auto it = args.find(name);
        return it == args.end() ? nullptr : &*it;
    };
    for (const char* required : {"url", "method"}) {
        const json* value = member(required);
        if (value == nullptr || !value->is_string()) {
            return required;
        }
    }
    const json* body = member("body");
    if (body != nullptr && !body->is_null() && !body->is_string()) {
        return "body";
    }
    const json* headers = member("headers");
    if (headers != nullptr && !headers->is_null()) {
        if (!headers->is_object()) {
            return "headers";
        }
        for (const auto& [name, value] : headers->items()) {
            if (!value.is_string()) {
                return "headers";
            }
        }
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json args = json::parse(text, nullptr, false);
    if (args.is_discarded()) {
        return 0;
    }
    const shell::Invocation invocation("qd_fetch", args, shell::Sender{}, nullptr);
    auto decoded = zorvel::decode_relay_request(invocation);
    const auto broken = first_broken(args);
    if (broken) {
        const std::string prefix =
            "invalid args `" + std::string(*broken) + "` for command `qd_fetch`: ";
        PROPERTY(decoded.is_error() && decoded.error().text().starts_with(prefix),
                 "`%.*s` breaks its rule, but the decoder said \"%s\"",
                 static_cast<int>(broken->size()), broken->data(),
                 decoded.is_error() ? decoded.error().text().c_str() : "(decoded)");
        return 0;
    }
    PROPERTY(!decoded.is_error(), "valid arguments refused: %s", decoded.error().text().c_str());
    const zorvel::RelayRequest& request = decoded.value();
    PROPERTY(request.url == args["url"] && request.method == args["method"],
             "url or method changed");
    const json& body = args.value("body", json());
    PROPERTY(body.is_null() ? !request.body : request.body == body.get<std::string>(),
             "body changed");
    const json& headers = args.value("headers", json());
    PROPERTY(headers.is_null() ? !request.headers
                               : request.headers == headers.get<zorvel::PageHeaders>(),
             "headers changed");

    static const std::string origin = zorvel::program_relay_config().portal_origin;
    PROPERTY(
        zorvel::has_portal_prefix(request.url, origin) == request.url.starts_with(origin + "/"),
        "the portal check and the byte prefix disagree on \"%s\"", request.url.c_str());

    // The same arguments as raw bytes are refused at the first member.
    const shell::Invocation as_bytes("qd_fetch", shell::Bytes(data, data + size), shell::Sender{},
                                     nullptr);
    auto refused = zorvel::decode_relay_request(as_bytes);
    PROPERTY(refused.is_error() &&
                 refused.error().text().starts_with("invalid args `url` for command `qd_fetch`: "),
             "a bytes payload was not refused at `url`");
    return 0;
}
