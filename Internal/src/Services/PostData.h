#pragma once
// One voice post as the service's API returns it, read and changed in place by the requests, the
// map and the screens.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

class Coord2D;
class CommentData;
class UserData;

class PostData {
 public:
  using CommentPage = std::vector<std::shared_ptr<CommentData>>;

  std::optional<std::string> name;
  std::optional<std::string> comment;
  std::optional<std::string> imageURL;
  std::optional<std::string> thumbNailURL;
  // Ids keep the JSON type the reply gave them.
  std::shared_ptr<nlohmann::json> dataID;
  std::shared_ptr<nlohmann::json> userID;
  std::shared_ptr<Coord2D> coord;
  double got_date = 0;
  double create_date = 0;
  bool isLike = false;
  bool isFavorite = false;
  bool isFollow = false;
  std::int32_t volumeMine = 0;
  std::int32_t volumeTotal = 0;
  std::shared_ptr<UserData> userdata;
  std::optional<std::string> faceImageThumbURL;
  std::optional<std::string> soundURL;
  // Pages of comments as the comment queries returned them; absent until the detail creates it.
  std::optional<std::vector<CommentPage>> arrayComment;
  // How many of those pages the service answered: the next page to ask for. The page a comment
  // posted before any was answered goes into is not one of them, and stays after them.
  std::int32_t commentPagesFetched = 0;
  // Comments of those pages deleted here: the service's later pages have moved up by as many, so
  // the page before the next is asked for again first, for the comments that moved onto it.
  std::int32_t commentsGoneFromPages = 0;
  // While that page is being asked for again: how many deletions its answer makes up for.
  std::int32_t commentsRefilling = 0;
  std::int32_t comment_count = 0;
  std::optional<std::string> post_url;
  std::uint32_t cat_flag = 0;

  // A new post from one post object of a reply. Its position is moved by a random offset of
  // (r % 100 - 50) / 200000 degrees per coordinate, computed in single precision; every post
  // consumes exactly two draws (latitude first).
  static std::shared_ptr<PostData> makePostDataFromJSON(const nlohmann::json& json);

  // Appends to the last comment page (a first page is made when there is none) and counts it.
  void addCommentToLast(std::shared_ptr<CommentData> comment);

  // The source of the position offsets: the C library's rand() unless replaced (tests).
  using RandomSource = std::function<int()>;
  static void setRandomSource(RandomSource source);
  static void resetRandomSource();
};
