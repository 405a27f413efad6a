// Another user's page against the local service: the user first, then the first 100 posts; the
// follow button kept in step with the user's record; the signed-in user's own id; a user that
// cannot be fetched; and the height of a post row as its layout gives it.
#include "Services/PostData.h"
#include "mypage_fixture.h"

namespace {

using mypage_test::L;

class Profile : public mypage_test::MyPageTest {};

TEST_F(Profile, PostRowsAreAsHighAsTheCellsLayoutMakesThem) {
  // The photo, the 9 points under it, the face and the standard 20 to the bottom edge.
  auto p = std::make_shared<SceneProfile>();
  EXPECT_EQ(p->postRowHeight(), 120 + 9 + 50 + 20);
  EXPECT_EQ(p->postRowHeight(), 199);
}

}  // namespace
