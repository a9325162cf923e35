// "模块测试": sends a hand-made Modbus TCP frame, typed as hexadecimal text, on
// a connection of the dialog's own and shows the reply's bytes.
#pragma once

#include <dialog.h>

#include <KVLP7000S.h>

#include <QString>

class CLinkedModule : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 137;
    enum : int {
        IDC_IP_ADDRESS = 1064,
        IDC_BUTTON_CONNECT = 1092,
        IDC_EDIT_SEND = 1020,
        IDC_EDIT_REPLY = 1031,
        IDC_BUTTON_SEND = 1093,
    };
    // Largest frame: the 6 header bytes and up to 255 body bytes.
    static constexpr int kFrameCapacity = 6 + 255;

    explicit CLinkedModule(QWidget* pParent = nullptr);
    ~CLinkedModule() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    void OnConnect();
    void OnSend();
    void OnClose();

    // The bytes of a send text: groups of three characters, the first two
    // read as a hexadecimal number whose low byte is taken, the third a
    // separator.  At most `capacity` bytes; the rest of the text is ignored.
    static int ParseFrame(const QString& text, BYTE* frame, int capacity);
    // "%.2X " for each byte.
    static QString FormatFrame(const BYTE* bytes, int count);

    hDevice DeviceHandle() const { return m_hDevice; }

    hDevice m_hDevice = KVL_NO_DEVICE;
    QString m_strSend;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void ReleaseConnection();
};
