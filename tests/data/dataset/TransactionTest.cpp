// Cached updates of several datasets written by TDDTransaction::Post in one database
// transaction: identity read-back, all-or-nothing writes, pending lists kept on failure.
#include "DatasetFixture.h"

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

// While it lives, every write of this process to a regular file fails as on a full disk
// (the file-size limit at 0, its signal ignored). The engine keeps a transaction's pages in
// memory until the commit writes them, so only the commit meets the refusal.
class FileWritesRefused {
public:
    // The current limit is saved first. SIGXFSZ is ignored so that exceeding the limit makes the
    // write fail instead of ending the process. Only the soft limit drops to 0.
    FileWritesRefused() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit refused = saved_;
        refused.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &refused);
    }
    // The limit is restored before the old handler so that no write can raise the signal after a
    // handler that may end the process is back.
    ~FileWritesRefused() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // Copying is deleted because a copy's destructor would restore the saved state a second time.
    FileWritesRefused(const FileWritesRefused&) = delete;
    FileWritesRefused& operator=(const FileWritesRefused&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

class TransactionTest : public DatasetTest {
protected:
    // Both datasets join the one transaction, which has cached updates on, so their posts stay
    // pending until the transaction posts.
    void SetUp() override {
        DatasetTest::SetUp();
        // If the base SetUp skipped the test, the members are not created.
        if (IsSkipped())
            return;
        transaction.setCachedUpdates(true);
        stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
        hareket = dataset(QStringLiteral("HAREKET"), QStringLiteral("HAREKETID"));
        stok->setETransaction(&transaction);
        hareket->setETransaction(&transaction);
    }

    // Under cached updates this Post only marks the first record as updated.
    void editStokName(const QString& name) {
        stok->First();
        stok->Edit();
        stok->FieldByName(QStringLiteral("ADI"))->SetValue(name);
        stok->Post();
    }
    void appendMovement(const QString& code, int quantity) {
        hareket->Append();
        hareket->FieldByName(QStringLiteral("STOKKODU"))->SetValue(code);
        hareket->FieldByName(QStringLiteral("MIKTAR"))->SetValue(quantity);
        hareket->Post();
    }

    //! The bookmarks the members list as pending.
    struct Pending {
        QList<int> updated, deleted, inserted;
    };
    //! An edit and a delete in STOK and a new movement: pending changes of every kind.
    Pending changeBothMembers() {
        transaction.Open();
        editStokName(QStringLiteral("Yeşil Çay"));
        stok->Last();
        stok->Delete();
        appendMovement(QStringLiteral("A1"), 3);
        return {stok->UpdatedRecords(), stok->DeletedRecords(), hareket->InsertedRecords()};
    }
    //! After a failed post: nothing of STOK written, no transaction left, every change pending.
    void expectEverythingPending(const Pending& before) {
        EXPECT_FALSE(db.InTransaction());
        EXPECT_EQ(rows(QStringLiteral("SELECT STOKID, ADI FROM STOK ORDER BY STOKID")),
                  (QStringList{"1|Çay", "2|Kahve"}))
            << "the writes were rolled back";
        EXPECT_EQ(stok->UpdatedRecords(), before.updated);
        EXPECT_EQ(stok->DeletedRecords(), before.deleted);
        EXPECT_EQ(hareket->InsertedRecords(), before.inserted);
        EXPECT_TRUE(hareket->FieldByName(QStringLiteral("HAREKETID"))->IsNull());
    }

    TDDTransaction transaction;
    std::unique_ptr<TDDSet> stok;
    std::unique_ptr<TDDSet> hareket;
};

TEST_F(TransactionTest, MembersAreFoundByNameAndSwitchLocking) {
    // The two members from SetUp are found by name, and an unknown name gives nullptr.
    EXPECT_EQ(transaction.DatasetCount(), 2);
    EXPECT_EQ(transaction.FindDataSet(QStringLiteral("THAREKET")), hareket.get());
    EXPECT_EQ(transaction.FindDataSet(QStringLiteral("tYok")), nullptr);
    EXPECT_TRUE(stok->BatchOptimistic());
    // Adding a member again leaves the count at two.
    transaction.AddDataSet(stok.get());
    EXPECT_EQ(transaction.DatasetCount(), 2) << "a member is added once";
    // Turning cached updates off also turns BatchOptimistic off on the members.
    transaction.setCachedUpdates(false);
    EXPECT_FALSE(stok->BatchOptimistic());

    TDDTransaction other;
    // Moving stok to another transaction removes it from the first one.
    stok->setETransaction(&other);
    EXPECT_EQ(transaction.DatasetCount(), 1);
    EXPECT_EQ(other.FindDataSet(QStringLiteral("tSTOK")), stok.get());
}

// Before Post the changes exist only in the members' pending lists, and neither table has them.
TEST_F(TransactionTest, PostWritesEveryMemberAndReadsTheIdentityBack) {
    transaction.Open();
    editStokName(QStringLiteral("Yeşil Çay"));
    appendMovement(QStringLiteral("A1"), 3);
    EXPECT_EQ(stok->UpdatedRecords().size(), 1);
    EXPECT_EQ(hareket->InsertedRecords().size(), 1);
    EXPECT_TRUE(transaction.HasChanges());
    EXPECT_EQ(rows(QStringLiteral("SELECT ADI FROM STOK WHERE STOKID = 1")), QStringList{"Çay"})
        << "nothing is written before the transaction posts";
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM HAREKET")), QStringList{"0"});

    // Post writes both members in one database transaction and reads HAREKET's identity, 100, back
    // into the field. It ends with no changes left and no transaction open.
    transaction.Post();
    EXPECT_EQ(rows(QStringLiteral("SELECT ADI FROM STOK WHERE STOKID = 1")),
              QStringList{"Yeşil Çay"});
    EXPECT_EQ(rows(QStringLiteral("SELECT HAREKETID, STOKKODU, MIKTAR FROM HAREKET")),
              QStringList{"100|A1|3"});
    EXPECT_EQ(hareket->FieldByName(QStringLiteral("HAREKETID"))->AsInteger(), 100);
    EXPECT_FALSE(transaction.HasChanges());
    EXPECT_FALSE(db.InTransaction());

    // A second post must write only from the values last written: ADI stays Yeşil Çay and ADET
    // becomes 8.
    stok->Edit();
    stok->FieldByName(QStringLiteral("ADET"))->SetValue(8);
    stok->Post();
    transaction.Post();
    EXPECT_EQ(rows(QStringLiteral("SELECT ADI, ADET FROM STOK WHERE STOKID = 1")),
              QStringList{"Yeşil Çay|8"})
        << "a second post writes from the values last written";
}

TEST_F(TransactionTest, AFailingPostWritesNothingAndKeepsThePendingChanges) {
    // A movement with STOKKODU A1 already exists, so the pending A1 insert breaks a unique index.
    // The server reports this as error 2601 or 2627.
    db.Execute(QStringLiteral("INSERT INTO HAREKET (STOKKODU, MIKTAR) VALUES (N'A1', 1)"));
    const Pending pending = changeBothMembers();

    try {
        transaction.Post();
        ADD_FAILURE() << "the duplicate movement code must fail the post";
    } catch (const db::Error& error) {
        EXPECT_TRUE(error.nativeError() == 2601 || error.nativeError() == 2627) << error.what();
    }
    // STOK's edit and delete were rolled back along with the failed insert. HAREKET holds only the
    // row inserted beforehand.
    expectEverythingPending(pending);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM HAREKET")), QStringList{"1"});

    // With the code changed to B2, the retry writes every pending change of both members: the row
    // deleted from STOK is gone and the edit is in.
    hareket->Edit();
    hareket->FieldByName(QStringLiteral("STOKKODU"))->SetValue(QStringLiteral("B2"));
    hareket->Post();
    transaction.Post();
    EXPECT_EQ(rows(QStringLiteral("SELECT STOKID, ADI FROM STOK")), QStringList{"1|Yeşil Çay"});
    EXPECT_EQ(rows(QStringLiteral("SELECT STOKKODU, MIKTAR FROM HAREKET ORDER BY HAREKETID")),
              (QStringList{"A1|1", "B2|3"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT HAREKETID FROM HAREKET WHERE STOKKODU = 'B2'")),
              QStringList{hareket->FieldByName(QStringLiteral("HAREKETID"))->AsString()})
        << "the identity is read back after the retry";
}

TEST_F(TransactionTest, AFailedCommitRollsBackAndKeepsEveryChangeForTheRetry) {
    const Pending pending = changeBothMembers();

    // The callback turns the refusal on after the first statement runs. The statements work on
    // pages in memory, so only the commit fails to write.
    std::optional<FileWritesRefused> refused;
    db.ExecuteComplete = [&refused](TVestaraDB&, const QString&, qint64, bool) {
        if (!refused)
            refused.emplace(); // from the first write on, nothing reaches the files
    };
    bool commitFailed = false;
    try {
        transaction.Post();
    } catch (const db::Error&) {
        commitFailed = true;
    }
    // The refusal and the callback are both removed before the ASSERT, which on failure returns
    // and would otherwise leave them active.
    refused.reset();
    db.ExecuteComplete = {};
    ASSERT_TRUE(commitFailed) << "the commit could not write its pages and must fail";

    expectEverythingPending(pending);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM HAREKET")), QStringList{"0"});

    // The retry writes everything the failed commit lost and reads the new identity back.
    transaction.Post();
    EXPECT_EQ(rows(QStringLiteral("SELECT STOKID, ADI FROM STOK")), QStringList{"1|Yeşil Çay"})
        << "the retry writes every change the failed commit lost";
    EXPECT_EQ(rows(QStringLiteral("SELECT HAREKETID, STOKKODU, MIKTAR FROM HAREKET")),
              QStringList{hareket->FieldByName(QStringLiteral("HAREKETID"))->AsString() +
                          QStringLiteral("|A1|3")})
        << "the identity is read back after the retry";
    EXPECT_FALSE(transaction.HasChanges());
}

TEST_F(TransactionTest, ARecordDeletedAfterItsInsertLeavesTheInsertedList) {
    transaction.Open();
    // The new movement has no identity until it is written.
    appendMovement(QStringLiteral("A1"), 3);
    ASSERT_EQ(hareket->InsertedRecords().size(), 1);
    // Deleting it drops it from the inserted list and lists no delete, since there is no row to
    // remove.
    hareket->Delete();
    EXPECT_TRUE(hareket->InsertedRecords().isEmpty());
    EXPECT_TRUE(hareket->DeletedRecords().isEmpty()) << "a record without identifier is not listed";

    // A STOK record appended and posted is listed under its bookmark.
    stok->Append();
    stok->FieldByName(QStringLiteral("ADI"))->SetValue(QStringLiteral("Su"));
    stok->Post();
    const int bookmark = stok->Bookmark();
    EXPECT_EQ(stok->InsertedRecords(), QList<int>{bookmark});
    // Its delete moves the same bookmark from the inserted list to the deleted list.
    stok->Delete();
    EXPECT_TRUE(stok->InsertedRecords().isEmpty());
    EXPECT_EQ(stok->DeletedRecords(), QList<int>{bookmark});

    // Post leaves both tables as they were: STOK keeps two rows and HAREKET none.
    transaction.Post();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM STOK")), QStringList{"2"});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM HAREKET")), QStringList{"0"});
}

TEST_F(TransactionTest, CancelDiscardsEveryMembersChanges) {
    transaction.Open();
    editStokName(QStringLiteral("Yeşil Çay"));
    stok->Last();
    stok->Delete();
    appendMovement(QStringLiteral("A1"), 3);
    // hareket is left in the middle of an Append when Cancel runs.
    hareket->Append();

    // Cancel drops every member's pending changes. The member still inserting is closed. stok
    // shows both rows again with ADI back to Çay, and a following Post writes nothing.
    transaction.Cancel();
    EXPECT_FALSE(hareket->Active()) << "a member still inserting is closed";
    ASSERT_TRUE(stok->Active());
    EXPECT_EQ(stok->RecordCount(), 2);
    EXPECT_TRUE(stok->Locate(QStringLiteral("ADI"), QStringLiteral("Çay")));
    EXPECT_FALSE(transaction.HasChanges());
    transaction.Post();
    EXPECT_EQ(rows(QStringLiteral("SELECT STOKID, ADI FROM STOK ORDER BY STOKID")),
              (QStringList{"1|Çay", "2|Kahve"}));
}

} // namespace
