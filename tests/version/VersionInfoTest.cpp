// TVersionInfo, the Qt object the window creates: owned by a parent, reading
// the running executable by default.
#include "VersionInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>

#include "ElfImage.h"

namespace {

// QPointer turns null once the object is deleted, which shows that the owner deletes it.
TEST(TVersionInfo, ReadsTheRunningExecutableAndGoesWithItsOwner) {
    auto owner = std::make_unique<QObject>();
    QPointer<TVersionInfo> info = new TVersionInfo(owner.get());  // owned by `owner`
    EXPECT_EQ(info->parent(), owner.get());
    // By default the file name is the application path in the encoding QFile::encodeName gives.
    EXPECT_EQ(info->FileName(), QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    // FileName is also a Qt property, and its value is a std::string.
    EXPECT_EQ(info->property("FileName").value<std::string>(), info->FileName());
    const std::string productName = info->ProductName();
    EXPECT_EQ(productName + " v" + info->FileVersion(), "qelm_data.00 Viewer v1.0.1.6");
    EXPECT_TRUE(info->Loaded());
    owner.reset();
    EXPECT_TRUE(info.isNull());
}

TEST(TVersionInfo, FileNamePropertyDiscardsTheBlock) {
    QObject owner;
    auto* info = new TVersionInfo(&owner);
    info->LoadInfo();
    ASSERT_TRUE(info->Loaded());
    qelm::version::test::ScratchDir dir;
    qelm::version::test::WriteFile(dir.File("plain"), qelm::version::test::MakeElf({{".text", {1}}}).Bytes);
    // Writing the property discards the block in the same way SetFileName does.
    EXPECT_TRUE(info->setProperty("FileName", QVariant::fromValue(dir.File("plain"))));
    EXPECT_FALSE(info->Loaded());
    // The file has no version section, so the lookup throws something that can be caught as
    // std::runtime_error.
    EXPECT_THROW(info->ProductName(), std::runtime_error);
}

}  // namespace

// QCoreApplication must exist before the tests ask for applicationFilePath.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
