-- Sites/<site>/Data/IPMain.DB: one row per visitor address. The log analysis adds the
-- rows unresolved; the look-up run fills in the host name, country code and region.
CREATE TABLE "IPMain" (
  IP VARCHAR(15),
  ipresolved VARCHAR(255),
  CountryCode VARCHAR(8),
  RegionCode VARCHAR(15),
  Resolved BOOLEAN DEFAULT 0
);
CREATE INDEX "IPMain_IP" ON "IPMain" (IP);
