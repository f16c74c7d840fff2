#pragma once
// A transaction as an object: it begins when made, Commit() ends it, and a transaction that was
// not committed is rolled back when the object goes, so no path can leave one open.
// Session is anything with StartTransaction, Commit, Rollback and InTransaction: the reserves
// database itself or the host data module in front of it. A session that can begin in more than
// one way passes the way as begin; the ending is the same.
namespace database {

template <class Session>
class Transaction {
public:
    explicit Transaction(Session& session) : session_(session) { session_.StartTransaction(); }
    template <class Begin>
    Transaction(Session& session, Begin begin) : session_(session) {
        begin();
    }
    ~Transaction() {
        if (committed_) return;
        try {
            if (session_.InTransaction()) session_.Rollback();
        } catch (...) {
            // The failure that brought us here is the one worth reporting.
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit() {
        session_.Commit();
        committed_ = true;
    }

private:
    Session& session_;
    bool committed_ = false;
};

}  // namespace database
