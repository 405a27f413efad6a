#pragma once
// What a post query answers: `failedAccess`, or one of the optional done callbacks. The query sends
// the first optional callback the delegate implements, in this order: the paged list, the plain
// list, the raw reply.
#include <memory>
#include <vector>

#include "Platform/foundation/url_request.h"

class PostData;

class JSONDelegate {
 public:
  using PostArray = std::vector<std::shared_ptr<PostData>>;

  enum Callback : unsigned {
    kDoneOneParseJSON = 1u << 0,
    kDoneOneParseJSONHasNextPage = 1u << 1,
    kDoneOneParseJSONTimeBefore = 1u << 2,
  };

  virtual ~JSONDelegate() = default;

  virtual void failedAccess() = 0;

  // The optional callbacks this delegate implements (a mask of Callback); none by default.
  virtual unsigned implementedCallbacks() const { return 0; }
  // The posts of the reply.
  virtual void doneOneParseJSON(const PostArray& posts) {}
  // The posts of the reply, and whether a further page exists.
  virtual void doneOneParseJSON_has_next_page(const PostArray& posts, bool hasNextPage) {}
  // The reply bytes as they came, and the query's time bound.
  virtual void doneOneParseJSON_timeBefore(const platform::Bytes& data, double timeBefore) {}
};
