// Rows and cards where a user's name meets another text: a long name (the service takes 64
// characters) is cut short with an ellipsis before the date and never runs into it, and on an
// activity row it gives way to what the user did, in English and Japanese.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "Interface/View/ActivityCell.h"
#include "Interface/View/UICommentCell.h"
#include "Interface/View/UIDateLabel.h"
#include "Interface/View/UIInstantProfileView.h"
#include "Interface/View/UIPostDataFirstCell.h"
#include "Interface/View/UIUserNameLabel.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/text.h"
#include "Platform/ui/label.h"
#include "Platform/ui/renderer.h"
#include "Services/CommentData.h"
#include "Services/PostData.h"
#include "Services/UserData.h"
#include "support/golden.h"
#include "support/render_fixture.h"

namespace {

struct Name {
  const char* what;
  std::string text;
};

std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

const std::vector<Name>& Names() {
  static const std::vector<Name> names = {
      {"short", "Mika"},
      {"64 latin", Repeat("Vwxyz Abcd ", 5) + "Vwxyz Abc"},  // 64 characters with spaces
      {"one word", Repeat("W", 64)},
      {"japanese", Repeat("山田花子", 16)},
  };
  return names;
}

// 2026.12.16 (Wed) 20:08 in UTC: one of the widest dates in English.
constexpr double kWednesday = 1797451680;

class LongTexts : public testing_support::RenderTest {
 protected:
  std::shared_ptr<PostData> post(const std::string& name) {
    auto p = std::make_shared<PostData>();
    p->dataID = std::make_shared<nlohmann::json>(7);
    p->userID = std::make_shared<nlohmann::json>("u1");
    p->name = name;
    p->create_date = kWednesday;
    return p;
  }
  void look(platform::View& v, const std::string& name) {
    if (const char* dir = std::getenv("TAVRI_SCREENSHOTS")) {
      auto image = platform::Renderer::renderView(v);
      if (image) image->writePNG(std::string(dir) + "/" + name + ".png");
    }
  }
};

// The name ends before the date begins; a short name keeps its full text.
void ExpectApart(const UIUserNameLabel& name, const UIDateLabel& date, const std::string& text) {
  EXPECT_GT(name.frame().width(), 0);
  EXPECT_LE(name.frame().maxX(), date.frame().minX()) << text;
  EXPECT_GE(date.frame().width(), date.intrinsicContentSize().width) << date.text();
  EXPECT_LE(date.frame().maxX(), 320);
}

TEST_F(LongTexts, AuthorCardNameStopsBeforeTheDate) {
  for (bool ja : {false, true}) {
    if (ja) japanese();
    window();
    for (const auto& n : Names()) {
      SCOPED_TRACE(std::string(ja ? "ja " : "en ") + n.what);
      auto card = std::make_shared<UIInstantProfileView>(platform::Rect(0, 0, 320, 188));
      card->setPostData(post(n.text));
      env->runFor(1.0);
      card->setNeedsLayout();
      card->layoutIfNeeded();
      ExpectApart(*card->labelName, *card->labelDate, n.text);
      look(*card, std::string("card_") + (ja ? "ja_" : "en_") + n.what);
    }
  }
}

TEST_F(LongTexts, PostAndCommentCellsNameStopsBeforeTheDate) {
  for (bool ja : {false, true}) {
    if (ja) japanese();
    window();
    for (const auto& n : Names()) {
      SCOPED_TRACE(std::string(ja ? "ja " : "en ") + n.what);
      auto cell = UIPostDataFirstCell::initWithStyle(platform::TableViewCell::Style::Default, "p");
      cell->setFrame(platform::Rect(0, 0, 320, 197));
      cell->setPostData(post(n.text));
      auto row = UICommentCell::initWithStyle(platform::TableViewCell::Style::Default, "c");
      row->setFrame(platform::Rect(0, 0, 320, 197));
      auto c = std::make_shared<CommentData>();
      c->data_id = std::make_shared<nlohmann::json>(3);
      c->userData = std::make_shared<UserData>();
      c->userData->user_id = "u2";
      c->userData->name = n.text;
      c->create_date = kWednesday;
      row->setCommentData(c);
      env->runFor(1.0);
      for (auto* v : {static_cast<UIPostDataFirstCell*>(cell.get()),
                      static_cast<UIPostDataFirstCell*>(row.get())}) {
        v->setNeedsLayout();
        v->layoutIfNeeded();
        ExpectApart(*v->labelName, *v->labelDate, n.text);
      }
      look(*cell, std::string("cell_") + (ja ? "ja_" : "en_") + n.what);
      look(*row, std::string("comment_") + (ja ? "ja_" : "en_") + n.what);
    }
  }
}

// An activity row keeps what the user did whole: a name too long for the two lines is cut short
// with "…" before the suffix; a name that fits, and a notification's title, stay as they are.
TEST_F(LongTexts, ActivityRowKeepsWhatTheUserDid) {
  for (const char* suffix : {" commented on your voice.",
                             "\u3055\u3093\u304c\u3042\u306a\u305f\u306e\u58f0\u306b"
                             "\u30b3\u30e1\u30f3\u30c8\u3057\u307e\u3057\u305f"}) {
    for (const auto& n : Names()) {
      SCOPED_TRACE(std::string(n.what) + " +" + suffix);
      auto cell = std::make_shared<ActivityCell>();
      cell->setText(n.text, suffix);
      cell->setNeedsLayout();
      cell->layoutIfNeeded();
      auto label = cell->labelText();
      const std::string shown = label->text();
      platform::TextStyle whole;
      whole.font = label->font();
      whole.numberOfLines = 0;
      const double width = label->bounds().width();
      // Nothing is left for the label to cut: the text takes at most its two lines.
      EXPECT_LE(platform::MeasureText(shown, whole, width).height,
                platform::MeasureText("A\nA", whole, width).height)
          << shown;
      ASSERT_GE(shown.size(), std::string(suffix).size());
      EXPECT_EQ(shown.substr(shown.size() - std::string(suffix).size()), suffix);
      if (n.text == "Mika")
        EXPECT_EQ(shown, n.text + suffix);
      else
        EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
      look(*cell, std::string("activity_") + n.what + (suffix[0] == ' ' ? "_en" : "_ja"));
    }
  }
  // A notification row (no suffix) shows its title as it is; the label cuts it if need be.
  auto cell = std::make_shared<ActivityCell>();
  cell->setText(Names()[1].text + Names()[1].text, "");
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->labelText()->text(), Names()[1].text + Names()[1].text);
}

// How it looks: the author card with a 64-character name, a post row with a long Japanese name, a
// comment row with one long word and an activity row with a long name, in each language.
TEST_F(LongTexts, LongNamesLook) {
  for (bool ja : {false, true}) {
    SCOPED_TRACE(ja ? "ja" : "en");
    if (ja) japanese();
    window();
    auto sheet = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 188 + 2 * 197 + 75));
    sheet->setBackgroundColor(platform::Color::white(0.9));
    auto card = std::make_shared<UIInstantProfileView>(platform::Rect(0, 0, 320, 188));
    sheet->addSubview(card);
    card->setPostData(post(Names()[1].text));
    auto cell = UIPostDataFirstCell::initWithStyle(platform::TableViewCell::Style::Default, "p");
    cell->setFrame(platform::Rect(0, 188, 320, 196));
    cell->setPostData(post(Names()[3].text));
    sheet->addSubview(cell);
    auto row = UICommentCell::initWithStyle(platform::TableViewCell::Style::Default, "c");
    row->setFrame(platform::Rect(0, 188 + 197, 320, 196));
    auto c = std::make_shared<CommentData>();
    c->data_id = std::make_shared<nlohmann::json>(3);
    c->userData = std::make_shared<UserData>();
    c->userData->user_id = "u2";
    c->userData->name = Names()[2].text;
    c->create_date = kWednesday;
    row->setCommentData(c);
    sheet->addSubview(row);
    auto activity = std::make_shared<ActivityCell>();
    activity->setFrame(platform::Rect(0, 188 + 2 * 197, 320, 75));
    activity->setText(Names()[1].text, platform::LocalizedString("FromCommentSuffix"));
    activity->labelTime()->setText("2026-12-16 20:08:00");
    sheet->addSubview(activity);
    env->runFor(1.0);
    sheet->layoutIfNeeded();
    for (platform::View* v :
         {static_cast<platform::View*>(card.get()), static_cast<platform::View*>(cell.get()),
          static_cast<platform::View*>(row.get()), static_cast<platform::View*>(activity.get())}) {
      v->setNeedsLayout();
      v->layoutIfNeeded();
    }
    auto image = platform::Renderer::renderView(*sheet);
    ASSERT_TRUE(image);
    EXPECT_TRUE(testing_support::MatchesGolden(*image, ja ? "long_names_ja" : "long_names_en"));
  }
}

}  // namespace
