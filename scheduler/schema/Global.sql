-- DataMain/Global.DB: the product's global options, one record.
CREATE TABLE "Global" (
  ThreadsSimultaneous INTEGER,
  IPSToDo INTEGER,
  SchedRunning BOOLEAN,
  TermServicesAware BOOLEAN,
  EMailServer VARCHAR(40),
  EMailFrom VARCHAR(40),
  EMailSubject VARCHAR(40),
  EMailReply VARCHAR(40),
  EMailAccountName VARCHAR(40),
  DisableSchedule BOOLEAN,
  UseDefaultBrowser BOOLEAN,
  ShowOtherDetails BOOLEAN,
  Language VARCHAR(30),
  MailType VARCHAR(5),
  MapiProfile VARCHAR(40),
  MapiPassword VARCHAR(40),
  DialManual BOOLEAN,
  DialSchedule BOOLEAN,
  DialShowDialog BOOLEAN,
  DialPermConnected BOOLEAN,
  DNSTimeout INTEGER,
  ShowInformationDlg BOOLEAN,
  NetscapeCompatible BOOLEAN,
  EMailPassword VARCHAR(30)
);
INSERT INTO "Global" (ThreadsSimultaneous, IPSToDo, SchedRunning, TermServicesAware)
  VALUES (100, 999999, 0, 0);
